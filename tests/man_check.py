#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""man_check.py SOURCE_DIR

The manual pages render without a warning and have their sections, and
each names every message that its program can write: the messages are
taken from the sources (every string literal of the dialogue and of the
console that begins like one: "Error", "Warning", "Unable", "usage:" or the
indented "line" of the tap-file messages), and each piece of a message's
text between its printf conversions must stand in the page's DIAGNOSTICS
(the usage line in its OPTIONS).  So a message added to a program and not
to its page fails here.
"""
import os
import re
import subprocess
import sys

PAGES = {
    'xfercoef': ['xfercoef/xfercoef.cpp', 'common/console.cpp'],
    'triglist': ['triglist/triglist.cpp', 'common/console.cpp'],
}
SECTIONS = ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'FILES', 'EXIT STATUS', 'DIAGNOSTICS', 'EXAMPLES']
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MESSAGE = re.compile(r'^(\n*)(Error|Warning|Unable|usage:| +line )')
CONVERSION = re.compile(r'%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diouxXeEfgGcs]')


def messages(source_dir, sources):
    found = set()
    for source in sources:
        text = open(os.path.join(source_dir, source), encoding='utf-8').read()
        for literal in LITERAL.findall(text):
            value = literal.encode('utf-8').decode('unicode_escape')
            if MESSAGE.match(value):
                found.add(value)
    return sorted(found)


def rendered_sections(page):
    """The page as groff renders it, by section, each with its white space
    made single blanks."""
    text = subprocess.run(['groff', '-man', '-Tascii', '-P-cbou', page], capture_output=True, text=True,
                          check=True).stdout
    sections, name = {}, None
    for line in text.split('\n'):
        if re.match(r'^[A-Z][A-Z ]+$', line):
            name = line.strip()
            sections[name] = ''
        elif name is not None:
            sections[name] += ' ' + line
    return {key: ' '.join(value.split()) for key, value in sections.items()}


def main():
    source_dir = sys.argv[1]
    failures = []
    for program, sources in PAGES.items():
        page = os.path.join(source_dir, 'man', program + '.1')
        warnings = subprocess.run(['groff', '-ww', '-man', '-z', page], capture_output=True, text=True).stderr
        warnings += subprocess.run(['groff', '-ww', '-man', '-Tascii', page], capture_output=True,
                                   text=True).stderr
        if warnings:
            failures.append('%s renders with warnings: %s' % (page, warnings))
        sections = rendered_sections(page)
        for section in SECTIONS:
            if section not in sections:
                failures.append('%s has no %s' % (page, section))
        found = messages(source_dir, sources)
        for message in found:
            section = 'OPTIONS' if message.startswith('usage:') else 'DIAGNOSTICS'
            for piece in CONVERSION.split(message):
                piece = ' '.join(piece.split())
                if piece and piece not in sections.get(section, ''):
                    failures.append('%s: its %s lacks "%s" (from the message %r)' % (page, section, piece, message))
        print('%s: %d messages from the sources, each in the page' % (program, len(found)))
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
