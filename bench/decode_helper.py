#!/usr/bin/env python3
"""CPU time of one run of the picture helper: this build's against another
build's (an older tavlo-decode, say), taken in turn on the same picture.
Prints the median user+system milliseconds of each over RUNS and their ratio.

    bench/decode_helper.py HELPER OTHER_HELPER PICTURE [RUNS]
"""
import os
import resource
import statistics
import subprocess
import sys


def cpu_ms(helper, picture):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(picture, 'rb') as source:
        subprocess.run([helper, os.path.splitext(picture)[1][1:]], stdin=source,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000 * ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))


def main():
    a, b, picture = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    cpu_ms(a, picture), cpu_ms(b, picture)  # warm the page cache
    ta, tb = [], []
    for _ in range(runs):
        ta.append(cpu_ms(a, picture))
        tb.append(cpu_ms(b, picture))
    ma, mb = statistics.median(ta), statistics.median(tb)
    print(f'{os.path.basename(picture)}: {a} {ma:.1f} ms, {b} {mb:.1f} ms '
          f'(median CPU of {runs} runs each), ratio {ma / mb:.2f}')


main()
