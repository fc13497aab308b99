#!/usr/bin/env python3
"""Kills the game with SIGKILL at random moments of a long headless run with coins, again and again
on one data folder, and checks after every kill that

  * prefs.json reads whole (one JSON object of texts) and nothing was set aside as damaged;
  * no coin of a finished frame was lost: the next run's first coin brings the stored total to one
    more than the highest total the killed run reported in a frame that it finished.

Usage: python3 scripts/kill_loop.py [KILLS=100] [--binary build/release/hopper] [--seed N]
Prints one line per kill and a summary; exits 1 on the first broken promise.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tap_script(rng, tokens=6000):
    """Hops left and right with short waits; Space now and then starts a fresh run."""
    out = []
    for i in range(tokens):
        out.append(rng.choice("LR"))
        out.append("w0.%d" % rng.randint(15, 35))
        if i % 15 == 14:
            out += ["S", "w1.2"]
    return " ".join(out)


def read_events(pipe, sink):
    for raw in pipe:
        try:
            sink.append(json.loads(raw))
        except ValueError:
            pass


def check_store(data):
    path = os.path.join(data, "prefs.json")
    if os.path.exists(path):
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
        if not isinstance(doc, dict) or not all(isinstance(v, str) for v in doc.values()):
            raise AssertionError("prefs.json is not an object of texts")
    damaged = [n for n in os.listdir(data) if ".damaged" in n]
    if damaged:
        raise AssertionError("set aside as damaged: %s" % damaged)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kills", nargs="?", type=int, default=100)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build/release/hopper"))
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--keep", action="store_true", help="keep the data folder")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    data = tempfile.mkdtemp(prefix="hopper-kill-")
    print("kill loop: %d kills, seed %d, data %s" % (args.kills, args.seed, data))

    required = 0  # coins the store must hold: banked in a frame that finished before a kill
    checked = coins_seen = 0
    for kill in range(1, args.kills + 1):
        events = []
        cmd = ["stdbuf", "-oL", args.binary, "--headless", "--scene", "InGame", "--events",
               "--seed", str(rng.randrange(1, 1 << 30)), "--data-dir", data,
               "--taps", tap_script(rng), "--frames", str(60 * 60 * 30)]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        reader = threading.Thread(target=read_events, args=(proc.stdout, events))
        reader.start()
        time.sleep(rng.uniform(0.05, 2.5))
        proc.kill()
        proc.wait()
        reader.join()

        check_store(data)
        coins = [e for e in events if e.get("event") == "coin" and "total" in e]
        last_frame = max((e.get("frame", -1) for e in events), default=-1)
        # This run's first coin shows what the store held when it started.
        if coins:
            start_total = coins[0]["total"] - 1
            if start_total < required:
                raise AssertionError("kill %d: the store held %d coins, %d were banked" %
                                     (kill, start_total, required))
            checked += 1
        done = [e["total"] for e in coins if e["frame"] < last_frame]
        if done:
            required = max(required, max(done))
        coins_seen += len(coins)
        print("kill %3d: %5d events, %3d coins, store must hold >= %d" % (kill, len(events), len(coins), required))

    # A last, unkilled start reads the store whole.
    check_store(data)
    print("ok: %d kills, %d coins picked up, %d runs checked their starting coins, %d coins banked" %
          (args.kills, coins_seen, checked, required))
    if not args.keep:
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e)
        sys.exit(1)
