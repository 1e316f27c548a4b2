"""otfconvert_bench.py OTFCONVERT FLOOR GENERATOR PEAKRUN [--quick] [--runs N] [--against OTHER]...

Writes ring traces of 1 and 10 million events (8 processes, one stream each) and traces with a
burst of messages in flight (all sends before their receives): 100 thousand and 1 million over 100
tags, and 3 million with a tag each. Then times `otfconvert trace > /dev/null` against the floor
reader on each and reports the medians of RUNS runs: wall-clock and processor time ratios (each
the median of the ratios within one round of runs), the peak resident memory of both and, for the
bursts, the converter's extra memory per message in flight. Each --against program (an earlier
build, say) is run on the same traces, in the same rounds, and gets a line of its own below the
first.
"""
import argparse
import os
import statistics
import subprocess
import tempfile


def run_once(peakrun, command):
    """Wall and processor seconds and peak resident MiB of one run."""
    result = subprocess.run([peakrun, *command], stdout=subprocess.PIPE, check=True)
    seconds, processor, kib = result.stdout.split()
    return float(seconds), float(processor), int(kib) / 1024


def medians(samples):
    return tuple(statistics.median(column) for column in zip(*samples))


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("otfconvert")
    parser.add_argument("floor")
    parser.add_argument("generator")
    parser.add_argument("peakrun")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--against", action="append", default=[])
    args = parser.parse_args()

    programs = [args.otfconvert, *args.against]
    # (label, script, events, messages in flight)
    cases = [
        ("ring 1,000,000", "streams 8\nring 8 1000000\n", 1_000_000, 0),
        ("ring 10,000,000", "streams 8\nring 8 10000000\n", 10_000_000, 0),
        ("burst 100,000", "streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 100000\n", 200_000, 100_000),
        ("burst 1,000,000", "streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 1000000\n", 2_000_000, 1_000_000),
        ("burst 3,000,000 tags", "streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 3000000 3000000\n",
         6_000_000, 3_000_000),
    ]
    if args.quick:
        cases = [
            ("ring 100,000", "streams 8\nring 8 100000\n", 100_000, 0),
            ("burst 100,000", "streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 100000\n", 200_000, 100_000),
        ]
    print(f"medians of {args.runs} runs; programs: " +
          ", ".join(f"[{i}] {p}" for i, p in enumerate(programs)))
    print(f"{'trace':<22}{'prog':>5}{'events':>10}{'floor s':>9}{'convert s':>11}{'ratio':>7}"
          f"{'cpu ratio':>11}{'floor MiB':>11}{'convert MiB':>13}{'B/msg':>7}{'ns/event':>10}")
    with tempfile.TemporaryDirectory() as work:
        for label, script, events, in_flight in cases:
            stub = os.path.join(work, "trace")
            subprocess.run([args.generator, stub], input=script.encode(), check=True)
            # Each round runs the floor and every program once, in an order that turns from round
            # to round; a ratio compares runs of one round, so that the machine's load, which
            # changes over time, weighs on both sides alike.
            floor_samples, samples = [], [[] for _ in programs]
            commands = [[args.floor, stub]] + [[program, stub] for program in programs]
            for run in range(args.runs):
                results = [None] * len(commands)
                for k in range(len(commands)):
                    i = (run + k) % len(commands)
                    results[i] = run_once(args.peakrun, commands[i])
                floor_samples.append(results[0])
                for i in range(len(programs)):
                    samples[i].append(results[i + 1])
            floor_s, floor_cpu, floor_mib = medians(floor_samples)
            for i, program_samples in enumerate(samples):
                convert_s, convert_cpu, convert_mib = medians(program_samples)
                ratio = statistics.median(c[0] / f[0] for c, f in zip(program_samples, floor_samples))
                cpu_ratio = statistics.median(c[1] / f[1] for c, f in zip(program_samples, floor_samples))
                per_message = (f"{(convert_mib - floor_mib) * 2**20 / in_flight:>7.1f}" if in_flight
                               else f"{'':>7}")
                print(f"{label if i == 0 else '':<22}{f'[{i}]':>5}{events:>10}{floor_s:>9.3f}"
                      f"{convert_s:>11.3f}{ratio:>7.2f}{cpu_ratio:>11.2f}"
                      f"{floor_mib:>11.1f}{convert_mib:>13.1f}{per_message}"
                      f"{convert_s / events * 1e9:>10.1f}", flush=True)
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
