#!/usr/bin/env python3
"""Benchmark of xmldoc.parse against libxml2's validator on generated sequence charts.

    bench_xmldoc.py [--mb N] [--dtd path/to/orvoDiagram.dtd] [--keep DIR]

Generates a diagram document of about N MB (default 10) and one ten times larger, as the trace
converter writes them (rows of events), then reads each with
  - xmldoc.parse with no callbacks,
  - xmldoc.parse with callbacks that count the events,
  - xmllint --noout --dtdvalid (the reference),
and prints MB/s, the ratios, the growth of the time with the file size and the peak memory of
each reader (measured in a child process).
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

EVENT_TYPES = ['OPERATION_CALL', 'OPERATION_RETURN', 'MESSAGE_SEND', 'MESSAGE_RECEIVE']


def generate(path, megabytes):
    target = int(megabytes * 1024 * 1024)
    processes = 64
    with open(path, 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<!DOCTYPE Diagram SYSTEM "orvoDiagram.dtd">\n\n')
        f.write('<MscDiagram>\n<LifelineOrdering identifiers="%s"/>\n'
                % ' '.join('_LL_%d' % i for i in range(1, processes + 1)))
        f.write('<MscEventRow>\n<MscEvent event_type="ABSOLUTE_TIME" color="#000000" text="0"/>\n')
        for i in range(1, processes + 1):
            f.write('<MscEvent lifeline_ids="_LL_%d" event_type="PROCESS_START" color="#000000" '
                    'text="process %d" background="#ffffff"/>\n' % (i, i))
        f.write('</MscEventRow>\n')
        row = 0
        while f.tell() < target:
            row += 1
            kind = EVENT_TYPES[row % 4]
            process = row % processes + 1
            f.write('<MscEventRow>\n<MscEvent event_type="ABSOLUTE_TIME" color="#000000" text="%d"/>\n' % (row * 1000))
            if kind.startswith('MESSAGE'):
                f.write('<MscEvent lifeline_ids="_LL_%d" event_type="%s" color="#000000" text="%d(%d)" '
                        'identifier="_LNK_%d"/>\n' % (process, kind, row % 17, 64, row // 2))
            else:
                f.write('<MscEvent lifeline_ids="_FG_1 _LL_%d" event_type="%s" color="#000000" text="%s"/>\n'
                        % (process, kind, 'MPI_Send' if kind == 'OPERATION_CALL' else '(MPI_Send)'))
            f.write('</MscEventRow>\n')
        f.write('</MscDiagram>\n')


CHILD = r'''
import resource, sys, time
import xmldoc
path, mode = sys.argv[1], sys.argv[2]
counts = {}
def count(name, *rest):
    counts[name] = counts.get(name, 0) + 1
callbacks = {}
if mode == 'count':
    callbacks = {n: (count, count, count) for n in ('MscDiagram', 'LifelineOrdering', 'MscEventRow', 'MscEvent')}
best = None
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    xmldoc.parse('orvoDiagram', callbacks, path, 0)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
'''


def run_xmldoc(path, mode, repeat):
    out = subprocess.run([sys.executable, '-c', CHILD, path, mode, str(repeat)], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), int(out[1])


def run_xmllint(path, dtd, repeat, options=()):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(['xmllint', '--noout', '--nonet', *options, '--dtdvalid', dtd, path], check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return best, peak


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument('--mb', type=float, default=10)
    parser.add_argument('--dtd', default=os.path.join(here, '..', '..', 'services', 'xml', 'xmldoc', 'dtd',
                                                      'orvoDiagram.dtd'))
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('--keep')
    args = parser.parse_args()

    folder = args.keep or tempfile.mkdtemp(prefix='bench_xmldoc_')
    os.makedirs(folder, exist_ok=True)
    dtd = os.path.join(folder, 'orvoDiagram.dtd')  # where the document type line points
    with open(args.dtd, 'rb') as source, open(dtd, 'wb') as copy:
        copy.write(source.read())
    results = {}
    for factor in (1, 10):
        path = os.path.join(folder, 'diagram-%gMB.xml' % (args.mb * factor))
        if not os.path.exists(path):
            generate(path, args.mb * factor)
        size = os.path.getsize(path) / (1024 * 1024)
        repeat = args.repeat
        plain, plain_peak = run_xmldoc(path, 'none', repeat)
        counting, counting_peak = run_xmldoc(path, 'count', repeat)
        results[factor] = (size, plain, counting, plain_peak)
        print('%6.1f MB  xmldoc.parse, no callbacks:       %7.3f s  %7.1f MB/s  peak %6.1f MB'
              % (size, plain, size / plain, plain_peak / 1024))
        print('%6.1f MB  xmldoc.parse, counting callbacks: %7.3f s  %7.1f MB/s  peak %6.1f MB'
              % (size, counting, size / counting, counting_peak / 1024))
        if factor == 1:
            lint, lint_peak = run_xmllint(path, dtd, repeat)
            print('%6.1f MB  xmllint --dtdvalid:               %7.3f s  %7.1f MB/s  peak %6.1f MB'
                  % (size, lint, size / lint, lint_peak / 1024))
            stream, _ = run_xmllint(path, dtd, repeat, ['--stream'])
            print('%6.1f MB  xmllint --stream --dtdvalid:      %7.3f s  %7.1f MB/s'
                  % (size, stream, size / stream))
            print('          speed of xmldoc.parse (no callbacks) / xmllint: %.2f (tree), %.2f (stream)'
                  % (lint / plain, stream / plain))
    (s1, t1, c1, p1), (s10, t10, c10, p10) = results[1], results[10]
    print('time growth for %.1fx the size: %.2fx (no callbacks), %.2fx (counting callbacks)'
          % (s10 / s1, t10 / t1, c10 / c1))
    print('peak memory growth: %+.1f MB' % ((p10 - p1) / 1024))
    if not args.keep:
        for f in os.listdir(folder):
            os.remove(os.path.join(folder, f))
        os.rmdir(folder)


if __name__ == '__main__':
    main()
