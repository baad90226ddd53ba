#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Certifies the error bound of the fast phase of the correctly rounded
cosine and sine (common/trig_fast_phase.h): for every table point i and
both lanes, |y - (hi + lo)| <= TRIG_FAST_RELATIVE_ERROR * y, where y is the
lane's exact value (sin|r| or cos|r|), over every reduced argument that
reaches that point.  Fails when any interval's certified bound exceeds the
TRIG_FAST_RELATIVE_ERROR that the rounding test assumes (trig_phases.h).

For each interval the result is split, exactly, as
    hi + lo - y = (small - small') + (sum + small' - y)
(trig_fast_phase.h): small' is small computed without roundings, so
|small - small'| holds every rounding of z, of both polynomials and of the
small terms; Gappa bounds it, writing a proof of its own.  The rest is the
bracket of trig_fast_phase.h, bounded here by interval arithmetic in exact
rationals: the table's errors (from exact sums of the Taylor series), the
polynomials' truncation (Taylor's remainder), their coefficients' rounding
and their argument z' = t^2 - tl^2, and the products that the phase leaves
out.  Adding the reduction's error and dividing by the least y on the
interval gives the interval's relative bound.  The preconditions of the two
Fast2Sums (|main| >= |product|, |sum| > |small|) are checked from Gappa's
ranges.

    python3 tools/certify_trig.py SOURCE_DIR WORK_DIR

writes one Gappa script an interval into WORK_DIR, runs them (gappa on the
PATH), and prints the worst interval of each lane.
"""
from concurrent.futures import ThreadPoolExecutor
from fractions import Fraction
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_trig_table  # noqa: E402  (the exact pi and Taylor sums)

U = Fraction(1, 2 ** 53)
LANES = ('sine', 'cosine')


def read_constants(source_dir):
    """The constants and the table as the code has them."""
    text = open(os.path.join(source_dir, 'common', 'trig_table.inc')).read()
    constants = {name: float.fromhex(value) for name, value in
                 re.findall(r'static constexpr double (TRIG_\w+) = ([-+0-9a-fx.p]+);', text)}
    step = int(re.search(r'TRIG_TABLE_STEP = (\d+);', text).group(1))
    rows = []
    for row in re.findall(r'^    \{(\{.*\})\},$', text, re.M):
        pairs = re.findall(r'\{([^}]*)\}', row)
        rows.append([[float.fromhex(v.strip()) for v in pair.split(',')] for pair in pairs])
    phases = open(os.path.join(source_dir, 'common', 'trig_phases.h')).read()
    bound = float.fromhex(re.search(r'TRIG_FAST_RELATIVE_ERROR = ([0-9a-fx.p+-]+);', phases).group(1))
    return constants, step, rows, Fraction(bound)


def dyadic_above(value):
    """A number of the form m*2^e >= value (a Fraction > 0), m < 2^60, as
    Gappa writes it."""
    e = math.floor(math.log2(value)) - 59
    m = math.ceil(value / Fraction(2) ** e)
    return '%db%d' % (m, e)


def gappa_number(text):
    """A number as Gappa prints it: 123b-45, -7, 0."""
    match = re.fullmatch(r'([-+]?\d+)(?:b([-+]?\d+))?', text)
    mantissa = int(match.group(1))
    exponent = int(match.group(2) or 0)
    return Fraction(mantissa) * Fraction(2) ** exponent


def gappa_script(lane, main, main_low, slope, slope_low, coefficients, th_range, tl_bound):
    s1, s2, s3 = (c.hex() for c in coefficients['S'])
    c1, c2, c3 = (c.hex() for c in coefficients['C'])
    h = {name: float(value).hex() for name, value in
         (('main', main), ('main_low', main_low), ('slope', slope), ('slope_low', slope_low))}
    return f'''# The {LANES[lane]} lane of the fast phase on th in [{th_range[0]}, {th_range[1]}],
# |tl| <= {tl_bound}: every rounding of small (common/trig_fast_phase.h).
@rnd = float<ieee_64, ne>;
th = rnd(th_);
tl = rnd(tl_);
z rnd= th * (th + 2 * tl);
ps rnd= z * ({s1} + z * ({s2} + z * {s3}));
pc rnd= z * ({c1} + z * ({c2} + z * {c3}));
product = rnd({h["slope"]} * th);
product_error = {h["slope"]} * th - product;
sum = rnd({h["main"]} + product);
sum_error = {h["main"]} + product - sum;
low_terms rnd= ({h["main_low"]} + {h["slope"]} * tl) + ({h["slope_low"]} * th + product_error);
small rnd= (low_terms + (sum_error + product * ps)) + {h["main"]} * pc;
Mz = th * (th + 2 * tl);
Mps = Mz * ({s1} + Mz * ({s2} + Mz * {s3}));
Mpc = Mz * ({c1} + Mz * ({c2} + Mz * {c3}));
Mlow_terms = ({h["main_low"]} + {h["slope"]} * tl) + ({h["slope_low"]} * th + product_error);
Msmall = (Mlow_terms + (sum_error + product * Mps)) + {h["main"]} * Mpc;
{{ th in [{th_range[0]}, {th_range[1]}] /\\ tl in [-{tl_bound}, {tl_bound}]
  -> small - Msmall in ? /\\ small in ? /\\ sum in ? /\\ product in ? }}
'''


def usable_processors():
    """The processors this process may run on (a container or taskset may
    allow fewer than the machine has)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:  # no affinity on this system
        return os.cpu_count() or 2


def run_gappa(path):
    result = subprocess.run(['gappa', path], capture_output=True, text=True)
    ranges = {}
    for name, low, high in re.findall(r'^\s*(.+?) in \[([-+0-9b]+)(?: \{[^}]*\})?, ([-+0-9b]+)(?: \{[^}]*\})?\]',
                                      result.stderr + result.stdout, re.M):
        ranges[name.strip()] = (gappa_number(low), gappa_number(high))
    wanted = ('small - Msmall', 'small', 'sum', 'product')
    if result.returncode != 0 or any(w not in ranges for w in wanted):
        raise RuntimeError('gappa failed on %s:\n%s%s' % (path, result.stdout, result.stderr))
    return ranges


def polynomial_departure(taylor, coefficients, z_max, tl_bound, truncation):
    """A bound of |P(t) - P'(z')| over z = t^2 <= z_max, P the exact
    function (C or S), P' the polynomial of double coefficients, z' = t^2 -
    tl^2: the truncation, the coefficients' rounding, and P' moving with its
    argument (its slope times tl^2)."""
    rounding = sum(abs(Fraction(c) - t) * z_max ** (j + 1)
                   for j, (c, t) in enumerate(zip(coefficients, taylor)))
    slope = sum((j + 1) * abs(Fraction(c)) * z_max ** j for j, c in enumerate(coefficients))
    return truncation + rounding + slope * tl_bound ** 2


def main():
    source_dir, work_dir = sys.argv[1], sys.argv[2]
    os.makedirs(work_dir, exist_ok=True)
    constants, step, rows, assumed = read_constants(source_dir)
    coefficients = {'S': [constants['TRIG_S%d' % j] for j in (1, 2, 3)],
                    'C': [constants['TRIG_C%d' % j] for j in (1, 2, 3)]}
    c3 = abs(Fraction(constants['TRIG_HALF_PI_3']))
    pi = make_trig_table.PI
    parts = sum(Fraction(constants['TRIG_HALF_PI_%d' % j]) for j in (1, 2, 3))
    half_pi_rest = abs(pi / 2 - parts) + make_trig_table.PI_ERROR
    largest_reduced = pi / 4 + make_trig_table.REDUCED_SLACK
    smallest_reduced = Fraction(1, 2 ** 54)  # 2^-53.859 and above (trig_table.inc)

    # The intervals: th in [low, high] for table point i.  At i = 0 the sine
    # is about th itself, so its interval is split into binades.
    intervals = []
    for i in range(len(rows)):
        low, high = Fraction(-1, 2 * step), Fraction(1, 2 * step)
        if i == 0:
            low = Fraction(0)
        high = min(high, largest_reduced - Fraction(i, step))
        for lane in (0, 1):
            if i == 0 and lane == 0:
                bottom = smallest_reduced
                while bottom < high:
                    intervals.append((lane, i, bottom, min(2 * bottom, high)))
                    bottom *= 2
            else:
                intervals.append((lane, i, low if i else smallest_reduced, high))

    jobs = []
    for n, (lane, i, low, high) in enumerate(intervals):
        main, main_low, slope, slope_low = (rows[i][field][lane] for field in range(4))
        rh_max = Fraction(i, step) + high
        # |tl| = |rl| <= (u*|rh| + 3*|C3|)*(1 + u).
        tl_bound = (U * rh_max + 3 * c3) * (1 + U)
        th_range = tuple(('0' if v == 0 else ('-' if v < 0 else '') + dyadic_above(abs(v))) for v in (low, high))
        path = os.path.join(work_dir, 'trig_%s_%03d_%02d.g' % (LANES[lane], i, n % 100))
        with open(path, 'w') as script:
            script.write(gappa_script(lane, main, main_low, slope, slope_low, coefficients, th_range,
                                      dyadic_above(tl_bound)))
        jobs.append((lane, i, low, high, main, main_low, slope, slope_low, tl_bound, path))

    with ThreadPoolExecutor(max_workers=usable_processors()) as pool:
        results = list(pool.map(lambda job: run_gappa(job[-1]), jobs))

    z_cap = None
    worst = {0: (Fraction(0), None), 1: (Fraction(0), None)}
    failures = []
    for job, ranges in zip(jobs, results):
        lane, i, low, high, main, main_low, slope, slope_low, tl_bound, path = job
        main, main_low, slope, slope_low = (abs(Fraction(v)) for v in (main, main_low, slope, slope_low))
        th_max = max(abs(low), abs(high))
        t_max = th_max + tl_bound
        z_max = t_max ** 2
        z_cap = z_max if z_cap is None else max(z_cap, z_max)
        # The table point's exact values and the table's errors.
        s, c, left_out = make_trig_table.sin_cos(Fraction(i, step))
        exact_main, exact_slope = (s, c) if lane == 0 else (c, -s)
        main_error = abs(exact_main - Fraction(rows[i][0][lane]) - Fraction(rows[i][1][lane])) + left_out
        slope_error = abs(exact_slope - Fraction(rows[i][2][lane]) - Fraction(rows[i][3][lane])) + left_out
        # C(t) = cos t - 1 and S(t) = (sin t - t)/t against the polynomials.
        c_departure = polynomial_departure(make_trig_table.TAYLOR_C, coefficients['C'], z_max, tl_bound,
                                           z_max ** 4 / math.factorial(8))
        s_departure = polynomial_departure(make_trig_table.TAYLOR_S, coefficients['S'], z_max, tl_bound,
                                           z_max ** 4 / math.factorial(9))
        c_max, s_max = z_max / 2, z_max / 6
        product_max = slope * th_max * (1 + U)
        product_error_max = U * product_max
        bracket = (main_error + main * c_departure + (main_low + main_error) * c_max + slope_low * tl_bound +
                   slope_error * t_max + product_error_max * s_max + product_max * s_departure +
                   slope * tl_bound * s_max + (slope_low + slope_error) * t_max * s_max)
        rounding = max(abs(v) for v in ranges['small - Msmall'])
        # The reduction: |rh + rl - r| <= u^2*|rh| + 3*u*|C3| + 3*|pi/2 - C1 - C2 - C3|.
        rh_low, rh_high = Fraction(i, step) + low, Fraction(i, step) + high
        reduction = U * U * rh_high + 3 * U * c3 + 3 * half_pi_rest
        # The least exact value on the interval: |r| = rh + tl up to the
        # reduction's error, so within tl_bound of [rh_low, rh_high]; the
        # sine grows and the cosine falls on [0, pi/4 + 2^-49], and |r| is
        # never below smallest_reduced.
        if lane == 0:
            ys, _, y_error = make_trig_table.sin_cos(max(rh_low - tl_bound, smallest_reduced))
            y_min = ys - y_error
        else:
            _, yc, y_error = make_trig_table.sin_cos(rh_high + tl_bound)
            y_min = yc - y_error
        y_min -= reduction
        relative = (rounding + bracket + reduction) / y_min
        # The two Fast2Sums.
        small_max = max(abs(v) for v in ranges['small'])
        sum_low, sum_high = ranges['sum']
        sum_min = Fraction(0) if sum_low <= 0 <= sum_high else min(abs(sum_low), abs(sum_high))
        product_bound = max(abs(v) for v in ranges['product'])
        if not (small_max < sum_min):
            failures.append('%s: |small| <= %g is not below |sum| >= %g' % (path, small_max, sum_min))
        if not (Fraction(rows[i][0][lane]) == 0 or abs(Fraction(rows[i][0][lane])) >= product_bound):
            failures.append('%s: |main| is below |product| <= %g' % (path, product_bound))
        if relative > assumed:
            failures.append('%s: 2^%.2f exceeds the assumed 2^%.2f' % (path, math.log2(relative), math.log2(assumed)))
        if relative > worst[lane][0]:
            worst[lane] = (relative, i)

    # The bounds printed rounded up, so that each printed power is a bound.
    bound = [math.ceil(math.log2(worst[lane][0]) * 100) / 100 for lane in (0, 1)]
    for lane in (0, 1):
        print('%s lane: certified relative error below 2^%.2f (worst at i = %d), assumed 2^%.2f'
              % (LANES[lane], bound[lane], worst[lane][1], math.log2(assumed)))
    print('%d intervals, each proven by Gappa; z <= 2^%.3f' % (len(jobs), math.ceil(math.log2(z_cap) * 1000) / 1000))
    figures = os.environ.get('COEF_FIGURES_FILE')
    if figures:
        with open(figures, 'a') as out:
            out.write('cos and sin fast phase: certified bound 2^%.2f (sine lane), 2^%.2f (cosine lane) '
                      'over %d intervals by Gappa, assumed 2^%.2f\n'
                      % (bound[0], bound[1], len(jobs), math.log2(assumed)))
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
