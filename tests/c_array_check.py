#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""c_array_check.py XFERCOEF TRIGLIST CC CXX

The C arrays of both programs, as doubles and as Q15 (int16_t) and Q31
(int32_t) integers, compile with a C and a C++ compiler, warnings as errors,
and every element a compiled program reads from them is the value of the
same run's text file: each double rendered as the default lines render it
(15 digits, C's %.14e), each integer the Q line's."""
import os
import subprocess
import sys
import tempfile

FORMATS = [('text', []), ('q15', ['--format=q15']), ('q31', ['--format=q31'])]


def run(arguments, cwd):
    result = subprocess.run(arguments, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 0:
        sys.exit('%s: status %d: %s' % (' '.join(arguments), result.returncode, result.stderr.decode()))


def q_values(path):
    lines = open(path, 'rb').read().decode('ascii').split('\r\n')[:-1]
    return [str(int(line)) for line in lines]


def main():
    xfercoef, triglist, cc, cxx = sys.argv[1:5]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # 63 small taps: every value of the transform fits Q15 and Q31.
        with open(os.path.join(work, 'taps.txt'), 'w') as taps:
            for j in range(63):
                taps.write('%.6e\n' % ((-1) ** j * 0.0005 * (j % 11 + 1)))
        arrays = []  # (identifier, format, expected text file)
        for fmt, options in FORMATS:
            run([xfercoef] + options + ['taps.txt', '64', 're_%s.txt' % fmt, 'im_%s.txt' % fmt], work)
            run([xfercoef, '--c-array'] + options + ['taps.txt', '64', 're_%s.h' % fmt, 'im_%s.h' % fmt], work)
            run([triglist] + options + ['64', 'cos_%s.txt' % fmt, 'sin_%s.txt' % fmt], work)
            run([triglist, '--c-array'] + options + ['64', 'cos_%s.h' % fmt, 'sin_%s.h' % fmt], work)
            for table in ('re', 'im', 'cos', 'sin'):
                arrays.append(('%s_%s' % (table, fmt), fmt))
        with open(os.path.join(work, 'main.c'), 'w') as source:
            source.write('#include <stdio.h>\n')
            for identifier, _ in arrays:
                source.write('#include "%s.h"\n' % identifier)
            source.write('int main(void)\n{\n    unsigned i;\n')
            for identifier, fmt in arrays:
                element = '"%.14e\\n", ' if fmt == 'text' else '"%ld\\n", (long)'
                source.write('    for (i = 0; i < sizeof %s / sizeof %s[0]; ++i)\n' % (identifier, identifier))
                source.write('        printf(%s%s[i]);\n' % (element, identifier))
            source.write('    return 0;\n}\n')
        for compiler, flags in ((cc, ['-x', 'c', '-std=c99']), (cxx, ['-x', 'c++', '-std=c++17'])):
            program = os.path.join(work, 'elements')
            subprocess.run([compiler] + flags + ['-Wall', '-Wextra', '-Werror', '-o', program, 'main.c'], cwd=work,
                           check=True)
            printed = subprocess.run([program], capture_output=True, check=True).stdout.decode().split('\n')[:-1]
            expected = []
            for identifier, fmt in arrays:
                path = os.path.join(work, identifier + '.txt')
                if fmt == 'text':
                    # The default lines, without their blanks: C's %.14e of the
                    # array's double must be the line the program wrote.
                    lines = open(path, 'rb').read().decode('ascii').split('\r\n')[:-1]
                    expected += [line.strip().replace('e+0', 'e+').replace('e-0', 'e-') for line in lines]
                else:
                    expected += q_values(path)
            if printed != expected:
                bad = next(i for i in range(min(len(printed), len(expected))) if printed[i] != expected[i]) \
                    if len(printed) == len(expected) else -1
                failures.append('%s: element %d differs (%d printed, %d expected)' % (compiler, bad, len(printed),
                                                                                      len(expected)))
            else:
                print('%s: %d elements of %d arrays, each the value of its text file' % (compiler, len(printed),
                                                                                          len(arrays)))
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
