#!/usr/bin/env python3
"""The hydraulic solve's aims against EPANET, from the raw folder of a side-by-side run.

Usage: peer_aims.py [--size N] RAW [RAW ...]

Each RAW holds what shared/peers/epanet/run_all.sh writes for each size and round:
epanet_n<N>_round<R>.txt (the timed EPANET driver, three solves in one process),
bench_r1_n<N>_round<R>.txt (hydraulic_bench -r 1: one solve in a fresh process)
and bench_r3_n<N>_round<R>.txt (-r 3: the fastest of three solves), each under
GNU time -v. For N consumers (default 100000) it prints every aim with its
figure and whether it is met: the engine's median over the rounds (of every
folder given) against EPANET's median, and the range of the ratios of the
rounds taken side by side.
"""
import glob
import os
import re
import statistics
import sys

# (name, aim: engine / EPANET at most this)
AIMS = (("warm solve", 0.8), ("cold solve", 1.0), ("peak memory", 0.8))


def number(pattern, text, cast=float):
    m = re.search(pattern, text)
    return cast(m.group(1)) if m else None


def epanet_round(path):
    text = open(path).read()
    runs = [(float(m.group(1)), int(m.group(2))) for m in re.finditer(
        r"run \d+: openH [\d.]+ s  initH [\d.]+ s  runH [\d.]+ s  total ([\d.]+) s  iterations (\d+)", text)]
    if not runs:
        return None
    return {"cold solve": runs[0][0], "warm solve": min(t for t, _ in runs),
            "peak memory": number(r"Maximum resident set size \(kbytes\): (\d+)", text) / 1024.0,
            "iterations": runs[0][1],
            "per iteration": min(float(m.group(1)) / int(m.group(2)) for m in re.finditer(
                r"runH ([\d.]+) s  total [\d.]+ s  iterations (\d+)", text))}


def bench_round(path_cold, path_warm):
    cold = open(path_cold).read()
    warm = open(path_warm).read()
    loop = number(r"regulator loop\s+([\d.]+) s", warm)
    iterations = number(r"Newton iterations\s+(\d+)", warm, int)
    return {"cold solve": number(r"total solve time\s+([\d.]+) s", cold),
            "warm solve": number(r"total solve time\s+([\d.]+) s", warm),
            "peak memory": number(r"Maximum resident set size \(kbytes\): (\d+)", cold) / 1024.0,
            "iterations": iterations,
            "solves": number(r"Newton iterations\s+\d+ in (\d+) solves", warm, int),
            "per iteration": loop / iterations if loop and iterations else None}


def main():
    arguments = sys.argv[1:]
    if not arguments or arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if arguments else 2
    size = 100000
    if arguments[0] == "--size":
        if len(arguments) < 3 or not arguments[1].isdigit():
            print(__doc__.strip())
            return 2
        size = int(arguments[1])
        arguments = arguments[2:]
    unknown = [a for a in arguments if not os.path.isdir(a)]
    if unknown:
        print("peer_aims.py: not a folder: %s" % ", ".join(unknown), file=sys.stderr)
        return 2
    rounds = []
    for raw in arguments:
        for path in sorted(glob.glob(os.path.join(raw, "epanet_n%d_round*.txt" % size))):
            r = re.search(r"_round(\d+)\.txt$", path).group(1)
            cold = os.path.join(raw, "bench_r1_n%d_round%s.txt" % (size, r))
            warm = os.path.join(raw, "bench_r3_n%d_round%s.txt" % (size, r))
            e = epanet_round(path)
            if e is None or not (os.path.exists(cold) and os.path.exists(warm)):
                continue
            rounds.append((e, bench_round(cold, warm)))
    if not rounds:
        print("no complete round for %d consumers in %s" % (size, " ".join(arguments)))
        return 1
    print("Hydraulic solve at %d consumers: the engine against EPANET, %d rounds side by side in %d run%s" % (
        size, len(rounds), len(arguments), "" if len(arguments) == 1 else "s"))
    print("(median of the engine / median of EPANET; the range is that of the rounds' own ratios)")
    missed = 0
    for name, aim in AIMS:
        e = statistics.median(x[0][name] for x in rounds)
        b = statistics.median(x[1][name] for x in rounds)
        ratios = [x[1][name] / x[0][name] for x in rounds]
        met = b / e <= aim
        missed += 0 if met else 1
        unit = "MB" if name == "peak memory" else "s"
        print("  aim: %-11s %.2f x EPANET (rounds %.2f-%.2f; engine %.4g %s, EPANET %.4g %s), at most %.1f: %s"
              % (name, b / e, min(ratios), max(ratios), b, unit, e, unit, aim, "met" if met else "MISSED"))
    e_iter = statistics.median(x[0]["per iteration"] for x in rounds)
    b_iter = statistics.median(x[1]["per iteration"] for x in rounds)
    print("  per Newton iteration %.2f x EPANET (engine %.4f s, EPANET %.4f s)" % (b_iter / e_iter, b_iter, e_iter))
    print("  iterations: engine %d in %d solves, EPANET %d" % (
        rounds[0][1]["iterations"], rounds[0][1]["solves"], rounds[0][0]["iterations"]))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
