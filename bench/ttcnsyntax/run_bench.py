"""Runs the syntax checker benchmark: generated modules of about 100 KB, 1 MB and 10 MB, and deeply
nested constructs at depths 1,000 to 8,000.

Each module is parsed in several fresh processes: the first parse of a process is what a user sees
when the workbench checks a file once (it also pays for fresh memory), the best of the following
parses is the warm figure. A node of another document stays alive all along; the memory still
resident once the last tree is dropped is printed as well. Medians over the processes are printed, as timings on a shared machine
vary from run to run."""
import os
import statistics
import subprocess
import sys
import tempfile

from generate import generate, nested

# (size, processes, parses per process)
SIZES = [(100_000, 5, 6), (1_000_000, 5, 4), (10_000_000, 3, 3)]
DEPTHS = [1000, 2000, 4000, 8000]
COPIES = 10  # nested definitions per module, so that each time is long enough to measure


def run(bench, path, parses):
    out = subprocess.run([bench, path, str(parses)], capture_output=True, text=True, check=True).stdout
    return {key: float(value) for key, value in (item.split("=") for item in out.split())}


def measure(bench, path, processes, parses):
    runs = [run(bench, path, parses) for _ in range(processes)]
    result = dict(runs[0])
    for key in ("first", "warm"):
        result[key] = statistics.median(r[key] for r in runs)
    result["peak_kib"] = max(r["peak_kib"] for r in runs)
    result["resident_kib"] = max(r["resident_kib"] for r in runs)
    return result


def main(bench):
    with tempfile.TemporaryDirectory() as folder:
        print("%-8s %12s %12s %12s %10s %12s %12s %14s" % (
            "size", "first MB/s", "warm MB/s", "peak MB", "B/byte", "dropped MB", "array stack", "several heads"))
        warm = {}
        for size, processes, parses in SIZES:
            path = os.path.join(folder, "generated_%d.ttcn" % size)
            with open(path, "w") as out:
                out.write(generate(size))
            r = measure(bench, path, processes, parses)
            mb = r["bytes"] / 1e6
            warm[size] = r["warm"]
            print("%-8s %12.2f %12.2f %12.1f %10.1f %12.1f %11.1f%% %13.1f%%" % (
                "%g MB" % (size / 1e6), mb / r["first"], mb / r["warm"], r["peak_kib"] / 1024,
                r["peak_kib"] * 1024 / r["bytes"], r["resident_kib"] / 1024, 100 * r["plain_tokens"] / r["tokens"],
                100 * r["several_heads"] / r["tokens"]))
        print("time for 10 times the text: %.2fx (100 KB -> 1 MB), %.2fx (1 MB -> 10 MB)" % (
            warm[1_000_000] / warm[100_000], warm[10_000_000] / warm[1_000_000]))
        print()
        print("%-12s %s" % ("nesting x%d" % COPIES, "  ".join("%12s" % ("depth %d" % d) for d in DEPTHS))
              + "   time per doubling")
        for kind in ("calls", "braces", "parentheses", "blocks"):
            times = []
            for depth in DEPTHS:
                path = os.path.join(folder, "%s_%d.ttcn" % (kind, depth))
                with open(path, "w") as out:
                    out.write(nested(kind, depth, COPIES))
                times.append(measure(bench, path, 3, 4)["warm"])
            ratios = ", ".join("%.2fx" % (b / a) for a, b in zip(times, times[1:]))
            print("%-12s %s   %s" % (kind, "  ".join("%10.3f s" % t for t in times), ratios))


if __name__ == "__main__":
    main(sys.argv[1])
