"""Time from a signal to KeyboardInterrupt reaching the caller of a search over a huge grid.

A bar along column D/2 over rows 0 .. R - 1 with D = 2R/3, and a search from (0, 0) to (D, D)
with the constraint 'h': every middle row of both passes crosses the bar, so the search collects
blocked rows by the million at R = 4,000,000 and finds no route. An alarm interrupts it at one
to nine tenths of its length; its handler raises KeyboardInterrupt. Printed per R: the median
and the largest time from the signal to the handler, from the handler to the caller, and from
the signal to the caller.

Run: PYTHONPATH=<dir>/python python3 bench/grid/interrupt_latency.py [R ...], where <dir> is the
build folder (R defaults to 1000000 and 4000000).
"""

import signal
import statistics
import sys
import time

import grid


def measure(rows, rounds=2):
    distance = 2 * rows // 3
    g = grid.Grid()
    g.setCells(0, distance // 2, rows - 1, distance // 2, 1)

    def search():
        return g.findRoute((0, 0), (0, 0, 0, 0), (distance, distance),
                           (distance, distance, distance, distance), "h")

    began = time.monotonic()
    assert search() is None
    whole = time.monotonic() - began

    times = []   # (signal -> handler, handler -> caller, signal -> caller) in ms
    handled = []

    def handler(signum, frame):
        handled.append(time.monotonic())
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        for _ in range(rounds):
            for tenth in range(1, 10):
                handled.clear()
                delay = whole * tenth / 10
                began = time.monotonic()
                signal.setitimer(signal.ITIMER_REAL, delay)
                try:
                    search()
                    continue   # ended before the signal
                except KeyboardInterrupt:
                    caught = time.monotonic()
                due = began + delay
                times.append(((handled[0] - due) * 1e3, (caught - handled[0]) * 1e3,
                              (caught - due) * 1e3))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    return whole, times


def main():
    for rows in [int(arg) for arg in sys.argv[1:]] or [1_000_000, 4_000_000]:
        whole, times = measure(rows)
        columns = list(zip(*times))
        parts = [f"{name} median {statistics.median(values):.1f} ms, max {max(values):.1f} ms"
                 for name, values in zip(("signal->handler", "handler->caller", "signal->caller"),
                                         columns)]
        print(f"{rows} rows (search {whole:.2f} s, {len(times)} interrupts): " + "; ".join(parts),
              flush=True)


if __name__ == "__main__":
    main()
