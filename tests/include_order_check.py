#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""include_order_check.py SOURCE_DIR

The programs' files are listed in docs/design.md ("Each file's one job"),
and every project include points down that list: no file includes one
that includes it back, and no source file goes unlisted."""
import os
import re
import sys

FOLDERS = ('common', 'xfercoef', 'triglist')
ROW = re.compile(r'\| `(%s)/([^`]+)`(?:, `([^`]+)`)? \|' % '|'.join(FOLDERS))


def listed_order(design):
    order = []
    for line in design:
        m = ROW.match(line)
        if m:
            folder, first, second = m.groups()
            order.append(folder + '/' + first)
            if second:
                order.append(folder + '/' + (first.rsplit('.', 1)[0] + second if second.startswith('.') else second))
    return order


def main():
    os.chdir(sys.argv[1])
    with open('docs/design.md') as design:
        order = listed_order(design)
    place = {name: i for i, name in enumerate(order)}
    failures = []
    for folder in FOLDERS:
        for name in sorted(os.listdir(folder)):
            path = folder + '/' + name
            if path not in place:
                failures.append('%s is not in the list of docs/design.md' % path)
                continue
            with open(path) as source:
                includes = re.findall(r'#include "([^"]+)"', source.read())
            for include in includes:
                for target in (f + '/' + include for f in FOLDERS):
                    if target in place and place[target] > place[path]:
                        failures.append('%s includes %s, listed after it' % (path, target))
    for failure in failures:
        print(failure)
    print('%d files, every include pointing down' % len(place) if not failures else 'FAILED')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
