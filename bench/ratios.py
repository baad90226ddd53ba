#!/usr/bin/env python3
"""Prints the side-by-side ratios of one coef_bench run from its JSON output."""
import json
import sys

UNITS = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}


def main():
    with open(sys.argv[1]) as f:
        runs = json.load(f)['benchmarks']
    time, peak = {}, {}
    for run in runs:
        if run.get('aggregate_name') != 'median':
            continue
        name = run['run_name'].replace('/real_time', '')
        time[name] = run['real_time'] * UNITS[run['time_unit']]
        if 'peak_rss_kb' in run:
            peak[name] = run['peak_rss_kb']

    def show(text, *names):
        if all(n in time for n in names):
            print(text)

    show('value-line writer vs snprintf("%%22.14e"): %.1f times the rate (goal: 3 or more)'
         % (time.get('BM_value_line_snprintf', 0) / time.get('BM_value_line_writer', 1)),
         'BM_value_line_snprintf', 'BM_value_line_writer')
    for m in range(6, 15):
        ours, peer = 'BM_radix2_fft/%d' % m, 'BM_fftw/%d' % m
        if ours in time and peer in time:
            goal = ' (goal: 4 or less)' if m >= 10 else ''
            print("radix2_fft vs FFTW, N = %5d: %.2f times FFTW's time%s" % (2 ** m, time[ours] / time[peer], goal))
    parts = ('BM_twiddle_tables_cos_sin_alone', 'BM_twiddle_tables_writer_alone')
    if 'BM_twiddle_tables' in time and all(p in time for p in parts):
        print('write_twiddle_tables, N = 16384: %.2f times cos/sin alone plus the writer alone (goal: 1.3 or less)'
              % (time['BM_twiddle_tables'] / sum(time[p] for p in parts)))
    for program in ('xfercoef', 'triglist'):
        run = 'BM_whole_run_' + program
        if run in time and run + '_floor' in time:
            print('whole run of %s at 16384: %.2f times the floor (goal: 3 or less), peak memory %.1f MB (goal: under 8)'
                  % (program, time[run] / time[run + '_floor'], peak.get(run, 0) / 1024))


if __name__ == '__main__':
    main()
