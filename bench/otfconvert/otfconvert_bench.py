"""otfconvert_bench.py OTFCONVERT FLOOR GENERATOR PEAKRUN [--quick] [--runs N] [--against OTHER]...

Writes ring traces of 1 and 10 million events (8 processes, one stream each) and traces with a
burst of messages in flight (all sends before their receives): 100 thousand and 1 million over 100
tags, and 3 million with a tag each; and traces whose ids were picked against the fixed mixes of
the converter's tables, each beside a trace of as many random ids: 20 and 40 thousand sends in
flight between picked senders and receivers, and 32,768 processes with picked ids, each entering a
function once. Then times `otfconvert trace > /dev/null` against the floor
reader on each and reports the medians of RUNS runs: wall-clock and processor time ratios (each
the median of the ratios within one round of runs), the peak resident memory of both and, for the
bursts, the converter's extra memory per message in flight. Each --against program (an earlier
build, say) is run on the same traces, in the same rounds, and gets a line of its own below the
first.
"""
import argparse
import os
import random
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


def picked_pairs(count):
    """Senders and receivers (tag 0) whose keys the fixed mix of the message queues puts in bucket 0:
    ((sender << 32 | receiver) ^ tag * 0x9E3779B97F4A7C15) * 0xFF51AFD7ED558CCD is 1, 2, 3 ..."""
    inverse = pow(0xFF51AFD7ED558CCD, -1, 2**64)
    return [divmod(i * inverse % 2**64, 2**32) for i in range(1, count + 1)]


def random_pairs(count):
    rng = random.Random(count)
    return [(rng.randrange(1, 2**32 - 1), rng.randrange(1, 2**32 - 1)) for _ in range(count)]


def messages_script(pairs):
    """Every send in flight before the first receive."""
    sends = (f"send {time} {s} {r} 0 8" for time, (s, r) in enumerate(pairs, 1))
    receives = (f"recv {len(pairs) + time} {r} {s} 0 8" for time, (s, r) in enumerate(pairs, 1))
    return "streams 2\n" + "\n".join([*sends, *receives]) + "\n"


def picked_ids(count):
    """Ids in steps of 7037: 7037 * 0x9E3779B97F4A7C15 is 41209153 modulo 2^48, so the name tables'
    fixed mix puts the k-th id in slot k * 41209153 >> 32 (about k / 104) of a table of up to 2^16
    slots: every id in one run of slots."""
    return [7037 * k for k in range(1, count + 1)]


def random_ids(count):
    return random.Random(count).sample(range(1, 2**32 - 1), count)


def processes_script(ids):
    """A process for each id, which enters function 1 once."""
    lines = ["fgroup 1 G", "function 1 f 1", *(f"process {p} P" for p in ids),
             *(f"enter {time} 1 {p}" for time, p in enumerate(ids, 1))]
    return "streams 1\n" + "\n".join(lines) + "\n"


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
        ("sends 20,000 picked", messages_script(picked_pairs(20_000)), 40_000, 20_000),
        ("sends 20,000 random", messages_script(random_pairs(20_000)), 40_000, 20_000),
        ("sends 40,000 picked", messages_script(picked_pairs(40_000)), 80_000, 40_000),
        ("sends 40,000 random", messages_script(random_pairs(40_000)), 80_000, 40_000),
        ("processes 32,768 picked", processes_script(picked_ids(32_768)), 32_768, 0),
        ("processes 32,768 random", processes_script(random_ids(32_768)), 32_768, 0),
    ]
    if args.quick:
        cases = [
            ("ring 100,000", "streams 8\nring 8 100000\n", 100_000, 0),
            ("burst 100,000", "streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 100000\n", 200_000, 100_000),
            ("sends 10,000 picked", messages_script(picked_pairs(10_000)), 20_000, 10_000),
            ("sends 10,000 random", messages_script(random_pairs(10_000)), 20_000, 10_000),
        ]
    print(f"medians of {args.runs} runs; programs: " +
          ", ".join(f"[{i}] {p}" for i, p in enumerate(programs)))
    print(f"{'trace':<25}{'prog':>5}{'events':>10}{'floor s':>9}{'convert s':>11}{'ratio':>7}"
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
                print(f"{label if i == 0 else '':<25}{f'[{i}]':>5}{events:>10}{floor_s:>9.3f}"
                      f"{convert_s:>11.3f}{ratio:>7.2f}{cpu_ratio:>11.2f}"
                      f"{floor_mib:>11.1f}{convert_mib:>13.1f}{per_message}"
                      f"{convert_s / events * 1e9:>10.1f}", flush=True)
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
