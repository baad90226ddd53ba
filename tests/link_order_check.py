#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""link_order_check.py LINK_ORDER MAP...

The code order of the statically linked programs still applies to the
project's own code: every pattern of cmake/link_order.ld that names one of
the project's libraries or programs matches an input section in the link
map of at least one program (MAP, written by the link).  A library, a
source file or a function renamed since the list was written would leave
its pattern matching nothing, the code it meant back in its old place, and
nothing else would tell.  The system's patterns (its C and C++ libraries and
start files, the ones that the maps name by an absolute path) are not
checked: they follow the system, and a pattern that matches nothing there
costs nothing.  Rewrite the list with tools/make_link_order.py."""
import os
import re
import sys

# An input named by an absolute path: the system's.
SYSTEM_INPUT = re.compile(r'(?:^|\s)(/\S+?\.(?:a|o))(?=\(|\s|$)')
# A pattern of the list, one a line.
PATTERN = re.compile(r'^\*\S+\(\S+\)$')
# The file a pattern names: *archive:member(section) or *object(section).
PATTERN_FILE = re.compile(r'^\*([^:(]+)')


def system_inputs(map_path):
    """The base names of the inputs that the map names by an absolute path."""
    with open(map_path) as f:
        return {os.path.basename(m.group(1)) for m in SYSTEM_INPUT.finditer(f.read())}


def matched_patterns(map_path):
    """The patterns of the .text.run output section that matched something."""
    matched = set()
    pattern = None
    inside = False
    with open(map_path) as f:
        for line in f:
            if line.startswith('.text.run'):
                inside = True
                continue
            if not inside:
                continue
            if line and not line[0].isspace():
                break  # the next output section
            if line.startswith(' *fill*'):
                continue  # padding between two input sections
            if line.startswith(' *'):
                pattern = line.strip()
            elif line.startswith(' .text') and pattern is not None:
                matched.add(pattern)
    return matched


def main():
    patterns = [line.strip() for line in open(sys.argv[1]) if PATTERN.match(line.strip())]
    system = set()
    for map_path in sys.argv[2:]:
        system |= system_inputs(map_path)
    own = [p for p in patterns if PATTERN_FILE.match(p).group(1) not in system]
    if not own:
        print('%s names none of the project\'s own code' % sys.argv[1])
        return 1
    matched = set()
    for map_path in sys.argv[2:]:
        found = matched_patterns(map_path)
        if not found:
            print('%s places no code by %s' % (map_path, sys.argv[1]))
            return 1
        matched |= found
    stale = [p for p in own if p not in matched]
    for p in stale:
        print('matches nothing: ' + p)
    print('%d of the project\'s %d patterns match' % (len(own) - len(stale), len(own)))
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main())
