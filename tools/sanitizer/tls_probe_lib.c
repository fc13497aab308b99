/* A library with one small thread-local, reached through __tls_get_addr: its block comes from
   malloc the first time a thread touches it. */
__thread char hopperProbeBlock[8];

char* HopperProbeTouch(void) {
    hopperProbeBlock[0] = 1;
    return hopperProbeBlock;
}
