// Defaults for every executable of the sanitizer build (an ASAN_OPTIONS in the environment still
// has the last word).
//
// intercept_tls_get_addr=0: the leak checker's tracking of the thread-local blocks that dlopen'd
// libraries (the GL driver, audio plug-ins) get from malloc still guesses at an old C library's
// block header: when such a block starts 16 bytes into a page, which for small blocks is one
// allocation in a few hundred, it takes the allocator's own chunk header for that header, scans
// from a small bogus address and dies at exit ("Tracer caught signal 11", the leak check lost)
// after every test had passed. Which test hit it moved with whatever allocated before the driver.
// What it costs: those libraries' thread-locals are no longer roots of the leak check. Ours are
// all in the executable's static TLS, which is still scanned. tools/sanitizer/tls_probe.cpp puts a
// block on the bad spot and must exit cleanly.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
