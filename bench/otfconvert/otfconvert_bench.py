"""otfconvert_bench.py OTFCONVERT FLOOR GENERATOR PEAKRUN [--quick]

Writes ring traces of 1 and 10 million events (8 processes, one stream each) and traces with a
burst of 100 thousand and 1 million messages in flight (all sends before their receives), then
times `otfconvert trace > /dev/null` against the floor reader on each (best of three runs) and
reports the ratios of wall-clock and processor time and the peak resident memory of both.
"""
import os
import subprocess
import sys
import tempfile

RUNS = 3


def measure(peakrun, command):
    """Best wall and processor times (s) of RUNS runs and the largest peak resident set (MiB)."""
    wall, cpu, peak = float("inf"), float("inf"), 0
    for _ in range(RUNS):
        result = subprocess.run([peakrun, *command], stdout=subprocess.PIPE, check=True)
        seconds, processor, kib = result.stdout.split()
        wall, cpu = min(wall, float(seconds)), min(cpu, float(processor))
        peak = max(peak, int(kib) / 1024)
    return wall, cpu, peak


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    otfconvert, floor, generator, peakrun = sys.argv[1:5]
    quick = "--quick" in sys.argv[5:]
    cases = [("ring", 1_000_000), ("ring", 10_000_000), ("burst", 100_000), ("burst", 1_000_000)]
    if quick:
        cases = [("ring", 100_000), ("burst", 100_000)]
    print(f"{'trace':<26}{'events':>10}{'floor s':>9}{'convert s':>11}{'ratio':>7}{'cpu ratio':>11}"
          f"{'floor MiB':>11}{'convert MiB':>13}{'ns/event':>10}")
    with tempfile.TemporaryDirectory() as work:
        for kind, size in cases:
            stub = os.path.join(work, f"{kind}{size}")
            if kind == "ring":
                script, label, events = f"streams 8\nring 8 {size}\n", f"ring {size:,}", size
            else:
                script = f"streams 2\nprocess 1 A\nprocess 2 B\nburst 1 2 {size}\n"
                label, events = f"burst {size:,} in flight", 2 * size
            subprocess.run([generator, stub], input=script.encode(), check=True)
            floor_s, floor_cpu, floor_mib = measure(peakrun, [floor, stub])
            convert_s, convert_cpu, convert_mib = measure(peakrun, [otfconvert, stub])
            print(f"{label:<26}{events:>10}{floor_s:>9.3f}{convert_s:>11.3f}{convert_s / floor_s:>7.2f}"
                  f"{convert_cpu / floor_cpu:>11.2f}{floor_mib:>11.1f}{convert_mib:>13.1f}"
                  f"{convert_s / events * 1e9:>10.1f}", flush=True)
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
