#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes cmake/link_order.ld: the code that the light runs of the two
programs execute, placed together at the start of the statically linked
programs' code.

A light run is mostly process start, and part of its cost is the pages of
code that the kernel maps: each fault on the program's file maps the pages
around it that are in the page cache, one by one where the file was read
from the disk.  The code that a run executes lies spread over the whole
program (the C library's start, malloc, stdio, the string functions), so
every stretch of the program gets mapped; gathered at the start of the code
it fills a few stretches.  Whatever the list leaves out, or names and the
libraries no longer have, is placed as before: the order changes the time,
never the bytes.

How: the build links the programs with a map (every input section with
its address); they run under valgrind's lackey, which traces the address
of every instruction executed, on the light runs of the benchmarks; each
input section in which an instruction ran is listed, in the order first
run, as a pattern that GNU ld matches against the same library member and
section.

Run it from the project's root, with valgrind installed and the programs
built, statically linked, in build/, and review the difference:
    python3 tools/make_link_order.py build > cmake/link_order.ld
"""
import bisect
import os
import re
import subprocess
import sys
import tempfile

EXAMPLE_TAPS = 'examples/lowpass63.txt'

# The map's input sections: " .text.name 0xADDR 0xSIZE file", the name
# alone on its line when it is long.
SECTION = re.compile(r'^ (\.text\S*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.*))?$')
PLACE = re.compile(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.*)$')
ARCHIVE_MEMBER = re.compile(r'^(.*)\((.*)\)$')


def input_sections(map_path):
    """The code's input sections: (start, end, section, file), sorted."""
    sections = []
    pending = None
    with open(map_path) as f:
        for line in f:
            line = line.rstrip('\n')
            if pending is not None:
                placed = PLACE.match(line)
                if placed:
                    sections.append((int(placed.group(1), 16), int(placed.group(2), 16), pending, placed.group(3)))
                pending = None
                continue
            m = SECTION.match(line)
            if not m:
                continue
            if m.group(2) is None:
                pending = m.group(1)
            else:
                sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4)))
    return sorted((start, start + size, name, path) for start, size, name, path in sections if size > 0)


def pattern(name, path):
    """GNU ld's pattern for one input section of one file or library member."""
    member = ARCHIVE_MEMBER.match(path)
    if member:
        return '*%s:%s(%s)' % (os.path.basename(member.group(1)), member.group(2), name)
    return '*%s(%s)' % (os.path.basename(path), name)


def executed(program, answers, scratch):
    """Link-time addresses of the instructions run, in the order first run."""
    entry = int(subprocess.run(['readelf', '-h', program], capture_output=True, text=True,
                               check=True).stdout.split('Entry point address:')[1].split()[0], 16)
    trace = os.path.join(scratch, 'trace')
    with open(answers) as stdin:
        subprocess.run(['valgrind', '--tool=lackey', '--trace-mem=yes', '--log-file=' + trace, program],
                       stdin=stdin, stdout=subprocess.DEVNULL, check=True, cwd=scratch)
    base = None
    seen = {}
    with open(trace) as f:
        for line in f:
            if not line.startswith('I '):
                continue
            address = int(line[3:].split(',')[0], 16)
            if base is None:
                base = address - entry  # the first instruction is the entry's
            seen.setdefault(address - base, len(seen))
    return sorted(seen, key=seen.get)


def main():
    build = os.path.abspath(sys.argv[1])
    root = os.getcwd()
    patterns = []
    with tempfile.TemporaryDirectory() as scratch:
        runs = {
            'xfercoef': '%s 1024 %s/re.txt %s/im.txt\n' % (os.path.join(root, EXAMPLE_TAPS), scratch, scratch),
            'triglist': '1024 %s/cos.txt %s/sin.txt\n' % (scratch, scratch),
        }
        for program, answer in runs.items():
            answers = os.path.join(scratch, program + '.in')
            with open(answers, 'w') as f:
                f.write(answer)
            sections = input_sections(os.path.join(build, program + '.map'))
            starts = [s[0] for s in sections]
            for address in executed(os.path.join(build, 'bin', program), answers, scratch):
                i = bisect.bisect_right(starts, address) - 1
                if i >= 0 and address < sections[i][1]:
                    p = pattern(sections[i][2], sections[i][3])
                    if p not in patterns:
                        patterns.append(p)
    print('/* SPDX-License-Identifier: MIT')
    print(' * Written by tools/make_link_order.py: the code that the light runs of')
    print(' * xfercoef and triglist execute, in the order first run, placed before the')
    print(' * rest of the code of the statically linked programs, so that a run\'s code')
    print(' * lies in a few stretches of the program instead of all of it. */')
    print('SECTIONS')
    print('{')
    print('    .text.run :')
    print('    {')
    for p in patterns:
        print('        ' + p)
    print('    }')
    print('}')
    print('INSERT BEFORE .text;')


if __name__ == '__main__':
    main()
