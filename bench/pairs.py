#!/usr/bin/python3
"""Paired runs: runs our command and each peer's command in turn, RUNS times, on the same work,
and prints the ratios ours / peer (wall clock and CPU time of the process and its children) as
min / median / max over the runs.

    pairs.py --runs N --label TEXT --target TEXT --ours CMD [--peer NAME CMD]... [--prepare CMD]

CMD is one shell command line. --prepare runs before every single run (untimed), for instance
to empty an output folder.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.stderr.write("failed (%d): %s\n%s" % (done.returncode, cmd, done.stderr.decode(errors="replace")))
        sys.exit(1)
    return wall, cpu


def spread(values):
    return "%.2f / %.2f / %.2f" % (min(values), statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--label", required=True)
    parser.add_argument("--target", default="")
    parser.add_argument("--ours", required=True)
    parser.add_argument("--peer", nargs=2, action="append", metavar=("NAME", "CMD"), default=[])
    parser.add_argument("--prepare", default="")
    parser.add_argument("--cpu", action="store_true", help="print the CPU ratio too")
    args = parser.parse_args()

    ours = []
    peers = {name: [] for name, _ in args.peer}
    for _ in range(max(5, args.runs)):
        # The order alternates within a pair, so neither side always runs on a warmer machine.
        order = [("ours", args.ours)] + [(n, c) for n, c in args.peer]
        if len(ours) % 2:
            order.reverse()
        results = {}
        for name, cmd in order:
            if args.prepare:
                subprocess.run(args.prepare, shell=True, check=True)
            results[name] = run(cmd)
        ours.append(results["ours"])
        for name in peers:
            peers[name].append(results[name])

    wall = [w for w, _ in ours]
    print("%s: ours %.3f s (median)" % (args.label, statistics.median(wall)))
    for name, values in peers.items():
        wall_ratios = [o[0] / p[0] for o, p in zip(ours, values)]
        line = "  x %-7s wall %s" % (name, spread(wall_ratios))
        if args.cpu:
            cpu_ratios = [o[1] / p[1] for o, p in zip(ours, values) if p[1] > 0]
            if cpu_ratios:
                line += "   cpu %s" % spread(cpu_ratios)
        line += "   (%s %.3f s median)" % (name, statistics.median(p[0] for p in values))
        print(line)
    if args.target:
        print("  target: %s" % args.target)


if __name__ == "__main__":
    main()
