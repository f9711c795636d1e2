#!/usr/bin/env python3
"""Adds "English=translation" lines to a language file.

  add-translations.py LANGUAGE_FILE LINES_FILE...

Lines of the LINES_FILEs (UTF-8, with or without a byte-order mark) whose English text the language file
already translates are left out: the language file's own translation stays. Among the added lines a later
one with the same English text replaces an earlier one. Lines without "=" and lines whose English text is
its translation are skipped. The language file is written back as UTF-8 with a byte-order mark and CR LF.
"""
import re
import sys


def lines_of(path):
    text = open(path, 'rb').read().decode('utf-8-sig')
    return [line for line in re.split(r'\r\n|\r|\n', text) if line]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    target = sys.argv[1]
    own = lines_of(target)
    known = {line.split('=', 1)[0] for line in own if '=' in line}
    added = {}
    for path in sys.argv[2:]:
        for line in lines_of(path):
            if '=' not in line:
                continue
            english, translation = line.split('=', 1)
            if english in known or english == translation:
                continue
            added.pop(english, None)
            added[english] = translation
    with open(target, 'wb') as f:
        f.write(b'\xef\xbb\xbf')
        for line in own + [e + '=' + t for e, t in added.items()]:
            f.write((line + '\r\n').encode('utf-8'))
    print(f'{target}: {len(added)} lines added')


if __name__ == '__main__':
    main()
