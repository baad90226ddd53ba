#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""c_array_check.py XFERCOEF TRIGLIST CC CXX MINGW_CC MINGW_CXX

The C arrays of both programs, as doubles and as Q15 (int16_t) and Q31
(int32_t) integers, compile with a C and a C++ compiler, warnings as errors,
and every element a compiled program reads from them is the value of the
same run's text file: each double rendered as the default lines render it
(15 digits, C's %.14e), each integer the Q line's.

Outputs with odd names (keywords, the names of the C library and of the
headers, predefined macros, leading digits and "_", UTF-8, two outputs that
would get one name) get the arrays' names of the table ODD_NAMES, and both
fragments of each run compile in one file beside <math.h>, <stddef.h>,
<stdint.h> and <complex.h>, as C and as C++ with CC, CXX and MinGW's
compilers, in their default modes, warnings as errors.  A compiler that is
missing fails: the test command installs them."""
import os
import shutil
import subprocess
import sys
import tempfile

FORMATS = [('text', []), ('q15', ['--format=q15']), ('q31', ['--format=q31'])]

# One run each: the program, its options, the two outputs' names and the
# names their arrays must have.
ODD_NAMES = [
    ('triglist', [], 'cos.h', 'sin.h', 'cos_', 'sin_'),
    ('xfercoef', [], 're.txt', 're.h', 're', 're_2'),
    ('xfercoef', ['--format=q15'], '.a', '.b', 'x', 'x_2'),
    ('triglist', [], '_Bool.h', '_Static_assert.h', 'x_Bool', 'x_Static_assert'),
    ('triglist', ['--format=float'], '_Complex.h', '_Imaginary.h', 'x_Complex', 'x_Imaginary'),
    ('xfercoef', ['--format=q31'], 'int16_t.h', 'int32_t.h', 'int16_t_', 'int32_t_'),
    ('triglist', [], 'INT16_MAX.h', '__LINE__.h', 'INT16_MAX_', 'x__LINE__'),
    ('triglist', [], '__cplusplus.h', 'linux.h', 'x__cplusplus', 'linux_'),
    ('xfercoef', [], 'unix.h', 'NULL.h', 'unix_', 'NULL_'),
    ('xfercoef', [], 'main.h', 'std.h', 'main_', 'std_'),
    ('triglist', [], 'I.h', 'complex.h', 'I_', 'complex_'),
    ('triglist', [], 'imaginary.h', 'nullptr_t.h', 'imaginary_', 'nullptr_t_'),
    ('xfercoef', [], 'y0.h', 'j1.h', 'y0_', 'j1_'),
    ('xfercoef', [], 'gamma.h', 'M_PI.h', 'gamma_', 'M_PI_'),
    ('triglist', [], 'R\u00e9el_\u5b9f\u90e8.h', 'Tiefpa\u00df.h', 'R_el___', 'Tiefpa_'),
    ('triglist', [], '2.h', b'\xff.h', 'x2', 'x_'),
    ('xfercoef', [], 'int.h', 'int.txt', 'int_', 'int__2'),
    ('xfercoef', [], 'cos.h', 'cos_.h', 'cos_', 'cos__2'),
    ('triglist', [], 'M_SQRT1.txt', 'M_SQRT1.h', 'M_SQRT1', 'M_SQRT1_2_'),
    ('triglist', [], 'WIN32.h', 'errno.h', 'WIN32_', 'errno_'),
    ('xfercoef', [], 'PRIdFAST8.h', 'uint_least24_t.h', 'PRIdFAST8_', 'uint_least24_t_'),
    ('triglist', [], 'xor.h', 'signgam.h', 'xor_', 'signgam_'),
]

FOUR_HEADERS = '#include <math.h>\n#include <stddef.h>\n#include <stdint.h>\n#include <complex.h>\n'


def run(arguments, cwd):
    result = subprocess.run(arguments, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 0:
        sys.exit('%s: status %d: %s' % (' '.join(map(os.fsdecode, arguments)), result.returncode,
                                        result.stderr.decode()))


def q_values(path):
    lines = open(path, 'rb').read().decode('ascii').split('\r\n')[:-1]
    return [str(int(line)) for line in lines]


def odd_names(programs, compilers, work):
    """The failures of the runs of ODD_NAMES."""
    failures = []
    for i, (program, options, first, second, first_name, second_name) in enumerate(ODD_NAMES):
        folder = os.path.join(work, 'odd%d' % i)
        os.mkdir(folder)
        answers = ['../taps.txt', '64'] if program == 'xfercoef' else ['64']
        names = [os.fsencode(name) for name in (first, second)]
        run([os.fsencode(programs[program]), b'--c-array'] + [os.fsencode(o) for o in options] +
            [os.fsencode(a) for a in answers] + names, folder)
        with open(os.path.join(folder, 'both.c'), 'wb') as source:
            source.write(FOUR_HEADERS.encode())
            for name in names:
                source.write(b'#include "' + name + b'"\n')
            source.write(('double both(void);\ndouble both(void)\n{\n    return (double)%s[0] + (double)%s[0];\n}\n'
                          % (first_name, second_name)).encode())
        for compiler, language in compilers:
            result = subprocess.run([compiler, '-x', language, '-Wall', '-Wextra', '-Werror', '-c', '-o', 'both.o',
                                     'both.c'], cwd=folder, capture_output=True)
            if result.returncode != 0:
                failures.append('%s -x %s: %r and %r: %s' % (compiler, language, first, second,
                                                            result.stderr.decode(errors='replace')))
    print('%d runs with odd names, both arrays of each in one file, with %s' % (
        len(ODD_NAMES), ', '.join(compiler for compiler, _ in compilers)))
    return failures


def main():
    xfercoef, triglist, cc, cxx, mingw_cc, mingw_cxx = sys.argv[1:7]
    for compiler in (cc, cxx, mingw_cc, mingw_cxx):
        if shutil.which(compiler) is None:
            sys.exit('%s is missing: the test command installs it' % compiler)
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
        failures += odd_names({'xfercoef': xfercoef, 'triglist': triglist},
                              [(cc, 'c'), (cxx, 'c++'), (mingw_cc, 'c'), (mingw_cxx, 'c++')], work)
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
