#!/usr/bin/env python3
"""How fast /healthz answers while the score server is under attack.

Starts hopper-server (release build) on loopback with its default limits, probes GET /healthz
every 10 ms from 127.0.0.1, and runs each attack in turn from other loopback addresses, then all
of them at once:

  slow       200 idle sockets and 200 that drip a byte a second, reconnecting when dropped
  chunked    endless chunked bodies, as fast as the server reads them
  smuggling  requests framed two ways (a length and chunks), in a loop
  amplify    runs that claim 864,000 frames (four hours) with no tap, from 20 addresses
  waiting    runs that wait just under five minutes for their first tap, each a new seed, from
             20 addresses (what a check may still cost before the frame allowance stops them)
  honest     (not an attack) honest runs posted meanwhile: how long each took

Prints the probe's p50 / p99 / max per attack. Usage:
  python3 scripts/attack_server.py [SECONDS_PER_ATTACK] [--server PATH] [-- SERVER_OPTIONS...]
"""
import json
import multiprocessing as mp
import os
import socket
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def connect(port, source, timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s):
    """One answer with a Content-Length body; None when the connection ended first."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            return None
        body += chunk
    return int(head.split(b" ")[1]), body


def post_bytes(body):
    return (b"POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


# ---- The attacks, each in a process of its own (so the probe does not share their interpreter) ----

def slow(port, stop):
    socks = []

    def refill(source, n):
        while len([s for s in socks if s[1] == source]) < n and not stop.is_set():
            try:
                socks.append([connect(port, source, 2), source, b"POST /v1/runs HTTP/1.1\r\nHost: x\r\nX-Slow: "])
            except OSError:
                return

    while not stop.is_set():
        refill("127.0.0.2", 200)
        refill("127.0.0.3", 200)
        for entry in list(socks):
            s, source, left = entry
            try:
                if source == "127.0.0.3":  # dripping
                    s.send(left[:1] or b"a")
                    entry[2] = left[1:]
                s.setblocking(False)
                if s.recv(1, socket.MSG_PEEK) == b"":
                    raise OSError("closed")
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                socks.remove(entry)
        stop.wait(1.0)


def chunked(port, stop, source):
    piece = b"10000\r\n" + b"x" * 0x10000 + b"\r\n"
    while not stop.is_set():
        try:
            s = connect(port, source)
            s.sendall(b"POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      b"Transfer-Encoding: chunked\r\n\r\n")
            while not stop.is_set():
                s.sendall(piece)
        except OSError:
            pass


def smuggling(port, stop, source):
    hidden = b"GET /v1/leaderboard HTTP/1.1\r\nHost: x\r\n\r\n"
    req = (b"POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
           b"0\r\n\r\n" + hidden)
    while not stop.is_set():
        try:
            s = connect(port, source)
            s.sendall(req)
            while s.recv(65536):
                pass
            s.close()
        except OSError:
            pass


def amplify(port, stop, source, replay, vary=False):
    base = json.loads(replay)
    n = 0
    while not stop.is_set():
        try:
            s = connect(port, source, 120)
            while not stop.is_set():
                if vary:  # a new run each time, so no verdict is known
                    n += 1
                    replay = json.dumps(dict(base, seed=str(int(source.split(".")[-1]) * 1000000 + n)),
                                        separators=(",", ":"))
                body = json.dumps({"player": "amp", "replay": replay}).encode()
                s.sendall(post_bytes(body))
                if read_answer(s) is None:
                    break
        except OSError:
            stop.wait(0.05)


def honest(port, stop, replays, out):
    i = 0
    times = []
    while not stop.is_set():
        body = json.dumps({"player": "honest-%d" % i, "replay": replays[i % len(replays)]}).encode()
        i += 1
        try:
            s = connect(port, "127.0.0.250", 120)
            t = time.monotonic()
            s.sendall(post_bytes(body))
            a = read_answer(s)
            if a:
                times.append((time.monotonic() - t) * 1000)
            s.close()
        except OSError:
            pass
        stop.wait(0.2)
    out.put(times)


# ---- The probe ---------------------------------------------------------------------------------------

def probe(port, stop, times, failures):
    s = None
    while not stop.is_set():
        t = time.monotonic()
        try:
            if s is None:
                s = connect(port, "127.0.0.1", 10)
            s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
            a = read_answer(s)
            if a is None:
                s.close()
                s = None
                continue
            times.append((time.monotonic() - t) * 1000)
            if a[0] != 200:
                failures.append(a[0])
        except OSError as e:
            failures.append(str(e))
            s = None
        time.sleep(0.01)


def percentile(v, p):
    if not v:
        return float("nan")
    v = sorted(v)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    server = os.path.join(ROOT, "build/release/hopper-server")
    if "--server" in args:
        server = args[args.index("--server") + 1]
        del args[args.index("--server"):args.index("--server") + 2]
    seconds = float(args[0]) if args else 10.0

    base = json.load(open(os.path.join(ROOT, "tests/fixtures/replays/s5-chicken.json")))
    amp = dict(base, frames=864000, score=0, cause="ground", taps=[])
    amp_text = json.dumps(amp, separators=(",", ":"))
    wait_text = json.dumps(dict(amp, taps=[[17990, "R"]]), separators=(",", ":"))
    honest_runs = []
    for name in sorted(os.listdir(os.path.join(ROOT, "tests/fixtures/replays"))):
        if name.endswith(".json"):
            honest_runs.append(open(os.path.join(ROOT, "tests/fixtures/replays", name)).read())

    data = "/tmp/hopper-attack-%d" % os.getpid()
    proc = subprocess.Popen([server, "--port", "0", "--data-dir", data] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    port = int(line.split("127.0.0.1:")[1].split()[0])
    print("server: " + line.strip())

    attacks = {
        "none": [],
        "slow": [(slow, ())],
        "chunked": [(chunked, ("127.0.0.%d" % (10 + i),)) for i in range(4)],
        "smuggling": [(smuggling, ("127.0.0.%d" % (20 + i),)) for i in range(4)],
        "amplify": [(amplify, ("127.0.0.%d" % (30 + i), amp_text)) for i in range(20)],
        "waiting": [(amplify, ("127.0.0.%d" % (60 + i), wait_text, True)) for i in range(20)],
    }
    attacks["all at once"] = [a for k in ("slow", "chunked", "smuggling", "amplify", "waiting")
                              for a in attacks[k]]
    print("%-12s %8s %8s %8s %8s %9s  %s" % ("attack", "probes", "p50 ms", "p99 ms", "max ms", "honest p50", "failed"))
    try:
        for name, procs in attacks.items():
            stop = mp.Event()
            results = mp.Queue()
            workers = [mp.Process(target=f, args=(port, stop) + a, daemon=True) for f, a in procs]
            workers.append(mp.Process(target=honest, args=(port, stop, honest_runs, results), daemon=True))
            for w in workers:
                w.start()
            time.sleep(min(1.0, seconds / 5))  # the attack builds up before the probe starts
            times, failures = [], []
            done = threading.Event()
            t = threading.Thread(target=probe, args=(port, done, times, failures))
            t.start()
            time.sleep(seconds)
            done.set()
            t.join()
            stop.set()
            honest_times = results.get(timeout=180)
            for w in workers:
                w.join(5)
                if w.is_alive():
                    w.terminate()
            print("%-12s %8d %8.1f %8.1f %8.1f %9.1f  %s" % (
                name, len(times), percentile(times, 0.5), percentile(times, 0.99), max(times or [0]),
                percentile(honest_times, 0.5), failures[:3] if failures else "-"))
            time.sleep(1)
    finally:
        proc.terminate()
        proc.wait(30)
        subprocess.run(["rm", "-rf", data])


if __name__ == "__main__":
    main()
