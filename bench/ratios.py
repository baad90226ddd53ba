#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the side-by-side ratios of one coef_bench run from its JSON output:
each paired benchmark's counter "ratio", the median of its rounds' ratios."""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        runs = json.load(f)['benchmarks']
    ratio, counters = {}, {}
    for run in runs:
        name = run['run_name'].split('/iterations')[0]
        if 'ratio' in run:
            ratio[name] = run['ratio']
            counters[name] = run

    def show(name, text, goal):
        if name in ratio:
            print('%-62s %6.2f   %s' % (text, ratio[name], goal))

    print('%-62s %6s   %s' % ('', 'ratio', 'goal'))
    show('BM_line_renderer_vs_snprintf', 'line renderer, time over snprintf("%22.14e")\'s',
         'at most 1/12 (12 times the rate)')
    for m in range(6, 15):
        goal = 'at most 2' if m >= 10 else ''
        show('BM_radix2_fft_vs_fftw/%d' % m, 'radix2_fft, N = %5d, time over FFTW_ESTIMATE\'s' % 2 ** m, goal)
    for m in (10, 14):
        show('BM_radix2_fft_wide_vs_narrow/%d' % m, 'radix2_fft, N = %5d, 256-bit butterflies over 128-bit' % 2 ** m, '')
    for angles, text in (('uniform', 'angles in [0, 3pi/2)'), ('w_array', 'the angles of N = 16384')):
        show('BM_trig_cos_sin_vs_sincos_' + angles, 'trig_cos_sin over glibc sincos, ' + text, 'at most 1.5')
        show('BM_trig_cos_sin_vs_cos_and_sin_' + angles, 'trig_cos_sin over glibc cos, then sin, ' + text,
             'at most 1.5')
    show('BM_twiddle_tables_vs_its_parts', 'write_twiddle_tables, N = 16384, over its parts alone', '')
    for program, goal in (('xfercoef', 'at most 2.5'), ('triglist', 'at most 2.0')):
        name = 'BM_whole_run_%s_vs_floor' % program
        if name in ratio:
            show(name, 'whole run of %s at 16384, time over the C floor\'s' % program, goal)
            print('%-62s %6.1f   %s' % ('    its peak resident memory, MB', counters[name]['peak_rss_kb'] / 1024,
                                        'below 8'))


if __name__ == '__main__':
    main()
