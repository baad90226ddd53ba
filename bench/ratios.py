#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the figures of one coef_bench run from its JSON output, each goal
beside the figure measured for it: the paired benchmarks' counter "ratio"
(the median of their rounds' ratios), the time of a pair of cosine and sine
in the table loops and of the tap file's passes per tap (medians of their
rounds too), the whole runs' minor page faults over their floor's (medians
of the rounds), the instructions of the whole runs (callgrind, the same
from run to run, so that a slip that the times' noise hides still shows)
and the programs' peak resident memory.  The two goals that are
absolute times are shown side by side with glibc too, since the machine's
load moves absolute times for minutes at a time.  A figure without a goal
is shown for what it tells."""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        runs = json.load(f)['benchmarks']
    by_name = {run['run_name'].split('/iterations')[0]: run for run in runs}
    rows = []

    def row(text, value, limit, fmt='%.3f'):
        rows.append((text, fmt % value if value is not None else 'not run',
                     '' if limit is None else ('at most ' + fmt % limit),
                     '' if limit is None or value is None else ('met' if value <= limit else 'NOT MET')))

    def counter(name, key):
        run = by_name.get(name)
        return None if run is None or key not in run else run[key]

    # The whole runs: time, minor page faults and instructions, each beside
    # its goal (None: shown for what it tells).
    whole_runs = (('xfercoef_5000_taps_at_16384', 'xfercoef, 5000 taps at 16384', 1.25, None, 6.0),
                  ('triglist_16384', 'triglist 16384', 1.10, None, 3.5),
                  ('xfercoef_63_taps_at_1024', 'xfercoef, 63 taps at 1024', 1.15, 10, None),
                  ('triglist_1024', 'triglist 1024', 1.12, 10, None))
    heading = 'whole runs, time over the statically linked C floor\'s'
    rows.append((heading, '', '', ''))
    for name, text, limit, _, _ in whole_runs:
        row('  ' + text, counter('whole_run_vs_floor/' + name, 'ratio'), limit)
    rows.append(('whole runs, minor page faults more than the floor\'s', '', '', ''))
    for name, text, _, limit, _ in whole_runs:
        faults = counter('whole_run_vs_floor/' + name, 'minor_faults')
        floor = counter('whole_run_vs_floor/' + name, 'floor_minor_faults')
        row('  %s (the floor: %s)' % (text, 'not run' if floor is None else '%.0f' % floor),
            None if faults is None or floor is None else faults - floor, limit, '%.0f')
    rows.append(('whole runs, millions of instructions (callgrind)', '', '', ''))
    for name, text, _, _, limit in whole_runs:
        million = counter('whole_run_vs_floor/' + name, 'instructions')
        row('  ' + text, None if million is None else million / 1e6, limit, '%.2f')
        million = counter('whole_run_vs_floor/' + name, 'floor_instructions')
        row('    its floor', None if million is None else million / 1e6, None, '%.2f')
    rows.append(('peak resident memory, MiB', '', '', ''))
    for name, text in (('xfercoef_5000_taps_at_16384', 'xfercoef, 5000 taps at 16384'),
                       ('triglist_16384', 'triglist 16384')):
        kib = counter('whole_run_vs_floor/' + name, 'peak_rss_kb')
        row('  ' + text, None if kib is None else kib / 1024, 1.4, '%.2f')
    rows.append(('the static link, time over the dynamically linked twin\'s', '', '', ''))
    for name, text in (('xfercoef_5000_taps_at_16384', 'xfercoef, 5000 taps at 16384'),
                       ('triglist_1024', 'triglist 1024')):
        row('  ' + text, counter('static_vs_dynamic/' + name, 'ratio'), None)

    ratio = counter('BM_line_renderer_vs_snprintf', 'ratio')
    row('line renderer, time over snprintf("%22.14e")\'s (30 times the rate)', ratio, 1 / 30.0, '%.4f')
    row('portable line renderer, time over the fastest one\'s', counter('BM_line_renderer_portable_vs_best', 'ratio'),
        2.0)

    row('the tap file\'s one pass, ns a tap', counter('BM_tap_file_one_pass', 'b_ns'), 60.0, '%.1f')
    row('  over glibc strtod once a line, from memory, side by side', counter('BM_tap_file_one_pass', 'ratio'),
        None)

    for angles, text in (('uniform', 'angles in [0, 3pi/2)'), ('w_array', 'the W array\'s angles at 16384')):
        row('a cosine and sine pair in the loops, ns, ' + text,
            counter('BM_trig_many_vs_one_at_a_time_' + angles, 'b_ns'), 10.0, '%.2f')
        # The goal's 10 ns were set against glibc's 18 for its cos and sin
        # called apart: side by side, the same goal is that share of them.
        row('  the same loops over glibc cos, then sin, side by side (10 of its 18 ns)',
            counter('BM_trig_many_vs_cos_and_sin_' + angles, 'ratio'), 10 / 18.0)
        row('  two at a time over one at a time', counter('BM_trig_many_vs_one_at_a_time_' + angles, 'ratio'), None)
        row('  one at a time over glibc sincos', counter('BM_trig_cos_sin_vs_sincos_' + angles, 'ratio'), None)
        row('  one at a time over glibc cos, then sin', counter('BM_trig_cos_sin_vs_cos_and_sin_' + angles, 'ratio'),
            None)

    rows.append(('radix2_fft, time over FFTW_ESTIMATE\'s', '', '', ''))
    for m in range(6, 15):
        row('  N = %5d' % 2 ** m, counter('BM_radix2_fft_vs_fftw/%d' % m, 'ratio'), 1.2 if m >= 10 else None)
    for m in (10, 14):
        row('  N = %5d, 256-bit butterflies over 128-bit' % 2 ** m, counter('BM_radix2_fft_wide_vs_narrow/%d' % m,
                                                                              'ratio'), None)
    row('write_twiddle_tables at 16384, time over its parts alone', counter('BM_twiddle_tables_vs_its_parts', 'ratio'),
        None)

    width = max(len(r[0]) for r in rows)
    print('%-*s  %8s  %-16s %s' % (width, '', 'measured', 'goal', ''))
    for text, value, goal, verdict in rows:
        print('%-*s  %8s  %-16s %s' % (width, text, value, goal, verdict))


if __name__ == '__main__':
    main()
