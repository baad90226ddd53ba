#!/usr/bin/env python3
"""Writes the expected TRIGLIST tables for N = 64 into tests/data/.

An independent rendering of the tables: positions by plain bit reversal,
angles as position times step in doubles, the fields by Python's own
'%.14e' widened to a three-digit exponent.  Run it from the project's root
when the expected tables must be made anew, and review the difference.
"""
import math
import os


def field(value):
    text = '%.14e' % value
    mantissa, exponent = text.split('e')
    return '%22s\r\n' % ('%se%s%03d' % (mantissa, exponent[0], abs(int(exponent))))


def tables(n):
    nq = n // 4
    bits = nq.bit_length() - 1
    assert 1 << bits == nq, 'positions by bit reversal need a power of two'
    pi = math.atan(1.0) * 4.0
    theta = (pi * 2.0) / n
    steps = (theta, theta * 3.0, theta * 2.0)
    cosines, sines = [], []
    for j in range(nq):
        r = int(format(j, '0%db' % bits)[::-1], 2) if bits else 0
        for step in steps:
            angle = float(r) * step
            cosines.append(field(math.cos(angle)))
            sines.append(field(math.sin(angle)))
    return ''.join(cosines), ''.join(sines)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data')
    cosines, sines = tables(64)
    for name, text in (('cos64.txt', cosines), ('sin64.txt', sines)):
        with open(os.path.join(here, name), 'w', newline='') as out:
            out.write(text)


if __name__ == '__main__':
    main()
