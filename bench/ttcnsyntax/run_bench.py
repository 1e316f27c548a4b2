"""Runs the syntax checker benchmark on generated modules of about 100 KB, 1 MB and 10 MB."""
import os
import subprocess
import sys
import tempfile

from generate import generate

# Each size is parsed several times and the best time is kept: the first parse of a process also
# pays for fresh memory, which is slow on some virtual machines.
SIZES = [(100_000, 5), (1_000_000, 5), (10_000_000, 3)]


def main(bench):
    with tempfile.TemporaryDirectory() as folder:
        times = {}
        for size, repetitions in SIZES:
            path = os.path.join(folder, "generated_%d.ttcn" % size)
            with open(path, "w") as out:
                out.write(generate(size))
            # A process of its own per size, so that the peak memory is that size's.
            result = subprocess.run([bench, path, str(repetitions)], capture_output=True, text=True, check=True)
            print(result.stdout, end="")
            times[size] = float(result.stdout.split(" in ")[1].split(" s")[0])
        print("time for 10 times the text: %.1fx (100 KB -> 1 MB), %.1fx (1 MB -> 10 MB)" % (
            times[1_000_000] / times[100_000], times[10_000_000] / times[1_000_000]))


if __name__ == "__main__":
    main(sys.argv[1])
