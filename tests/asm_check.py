#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""asm_check.py XFERCOEF TRIGLIST TARGET...

The GNU-assembler data of both programs, in every format (doubles, floats,
Q1, Q15, Q16, Q23, Q31) and in a named section with a wider alignment,
assembled by the GNU assembler of each TARGET (a prefix: "" for this
machine's, "aarch64-linux-gnu-" for a cross toolchain) and linked, warnings
fatal, into a small program that prints every element; each must be the
value of the same run's text file (doubles and floats as the default lines
render them, with C's %.14e; integers as the Q lines).  The outputs of
ODD_NAMES, with odd names, take their table's symbols there too.  A
target's program runs under qemu-user when it is not this machine's.  A
target whose toolchain is not installed fails: the test command installs
them."""
import os
import platform
import subprocess
import sys
import tempfile

FORMATS = [('text', []), ('float', ['--format=float']), ('q1', ['--format=q1']), ('q15', ['--format=q15']),
           ('q16', ['--format=q16']), ('q23', ['--format=q23']), ('q31', ['--format=q31'])]

# What each format's elements are, in C.
C_TYPES = {'text': 'double', 'float': 'float', 'q1': 'int16_t', 'q15': 'int16_t', 'q16': 'int32_t',
           'q23': 'int32_t', 'q31': 'int32_t'}

EMULATORS = {'aarch64-linux-gnu-': 'qemu-aarch64'}

# Runs of doubles whose outputs have odd names: the program, the two
# outputs' names and their symbols (each symbol once in the whole table).
ODD_NAMES = [
    ('triglist', 'cos.s', 'sin.s', 'cos_', 'sin_'),
    ('xfercoef', 're.txt', 're.s', 're', 're_2'),
    ('xfercoef', '.a', '.b', 'x', 'x_2'),
    ('triglist', '__LINE__.s', '_Bool.s', 'x__LINE__', 'x_Bool'),
    ('triglist', '0.s', 'R\u00e9el_\u5b9f\u90e8.s', 'x0', 'R_el___'),
    ('xfercoef', 'int.s', 'int.txt', 'int_', 'int__2'),
    ('triglist', 'linux.s', 'main.s', 'linux_', 'main_'),
]


def run(arguments, cwd):
    result = subprocess.run(arguments, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 0:
        sys.exit('%s: status %d: %s%s' % (' '.join(arguments), result.returncode, result.stdout.decode(),
                                          result.stderr.decode()))
    return result.stdout.decode()


def text_values(path, fmt):
    lines = open(path, 'rb').read().decode('ascii').split('\r\n')[:-1]
    if fmt in ('text', 'float'):
        # The default lines without their blanks: C's %.14e of the element.
        return [line.strip().replace('e+0', 'e+').replace('e-0', 'e-') for line in lines]
    return [str(int(line)) for line in lines]


def main():
    xfercoef, triglist = sys.argv[1:3]
    targets = sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # 63 small taps: every value of the transform fits every Q format.
        with open(os.path.join(work, 'taps.txt'), 'w') as taps:
            for j in range(63):
                taps.write('%.6e\n' % ((-1) ** j * 0.0005 * (j % 11 + 1)))
        tables = []  # (identifier, format, assembler source, text file)
        for fmt, options in FORMATS:
            run([xfercoef] + options + ['taps.txt', '64', 're_%s.txt' % fmt, 'im_%s.txt' % fmt], work)
            run([xfercoef, '--asm=gas'] + options + ['taps.txt', '64', 're_%s.s' % fmt, 'im_%s.s' % fmt], work)
            run([triglist] + options + ['64', 'cos_%s.txt' % fmt, 'sin_%s.txt' % fmt], work)
            run([triglist, '--asm=gas'] + options + ['64', 'cos_%s.s' % fmt, 'sin_%s.s' % fmt], work)
            for table in ('re', 'im', 'cos', 'sin'):
                name = '%s_%s' % (table, fmt)
                tables.append((name, fmt, name + '.s', name + '.txt'))
        # A named section, aligned wider than its values.
        run([triglist, '--asm=gas', '--format=q15', '--section=.data.tables', '--align=64', '64', 'cos_named.s',
             'sin_named.s'], work)
        tables += [('cos_named', 'q15', 'cos_named.s', 'cos_q15.txt'), ('sin_named', 'q15', 'sin_named.s',
                                                                        'sin_q15.txt')]
        for i, (program, first, second, first_name, second_name) in enumerate(ODD_NAMES):
            folder = 'odd%d' % i
            os.mkdir(os.path.join(work, folder))
            answers = ['../taps.txt', '64'] if program == 'xfercoef' else ['64']
            run([xfercoef if program == 'xfercoef' else triglist, '--asm=gas'] + answers + [first, second],
                os.path.join(work, folder))
            texts = ('re_text.txt', 'im_text.txt') if program == 'xfercoef' else ('cos_text.txt', 'sin_text.txt')
            tables += [(first_name, 'text', os.path.join(folder, first), texts[0]),
                       (second_name, 'text', os.path.join(folder, second), texts[1])]
        counts = {}
        for identifier, fmt, _, text in tables:
            counts[identifier] = len(text_values(os.path.join(work, text), fmt))
        with open(os.path.join(work, 'main.c'), 'w') as source:
            source.write('#include <stdint.h>\n#include <stdio.h>\n')
            for identifier, fmt, _, _ in tables:
                source.write('extern const %s %s[%d];\n' % (C_TYPES[fmt], identifier, counts[identifier]))
            source.write('int main(void)\n{\n    unsigned i;\n')
            source.write('    if ((uintptr_t)cos_named % 64 != 0)\n        return 3;\n')
            for identifier, fmt, _, _ in tables:
                element = '"%.14e\\n", (double)' if fmt in ('text', 'float') else '"%ld\\n", (long)'
                source.write('    for (i = 0; i < %d; ++i)\n' % counts[identifier])
                source.write('        printf(%s%s[i]);\n' % (element, identifier))
            source.write('    return 0;\n}\n')
        expected = []
        for _, fmt, _, text in tables:
            expected += text_values(os.path.join(work, text), fmt)
        for target in targets:
            name = target or platform.machine()
            objects = []
            for identifier, _, assembler_source, _ in tables:
                obj = '%s%s.o' % (target.replace('-', '_'), identifier)
                run([target + 'as', '--fatal-warnings', '-o', obj, assembler_source], work)
                objects.append(obj)
            program = os.path.join(work, 'elements_' + (target or 'native'))
            run([target + 'gcc', '-std=c99', '-Wall', '-Wextra', '-Werror', '-static', '-Wl,--fatal-warnings', '-o',
                 program, 'main.c'] + objects, work)
            command = [program] if not target else [EMULATORS[target], program]
            result = subprocess.run(command, capture_output=True)
            printed = result.stdout.decode().split('\n')[:-1]
            if result.returncode != 0:
                failures.append('%s: the program ended with status %d' % (name, result.returncode))
            elif printed != expected:
                bad = next((i for i in range(min(len(printed), len(expected))) if printed[i] != expected[i]), -1)
                failures.append('%s: element %d differs (%d printed, %d expected)' % (name, bad, len(printed),
                                                                                     len(expected)))
            else:
                print('%s: %d elements of %d tables, each the value of its text file' % (name, len(printed),
                                                                                          len(tables)))
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
