#!/usr/bin/env python3
"""Every key the program reads from the program folder's ambrelon.ini has a row (key, meaning, default)
in the README's table and in the English and German manuals' tables, and those tables name no other."""
import html
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
# The reading of the program's ini, and the addresses it hands the ini to.
READERS = [('app/core/StartUp.cpp', 'CAmStartUp::ReadProgramIni'),
           ('app/core/ProgramAddresses.cpp', 'CAmProgramAddresses::Read')]
KEY = re.compile(r'Get(?:String|Int)Setting\(\s*QStringLiteral\("([^"]+)"\)')


def read(path):
    with open(os.path.join(ROOT, path), encoding='utf-8') as f:
        return f.read()


def body(text, name):
    """The braces of the definition of name."""
    start = text.index('{', re.search(re.escape(name) + r'\(', text).end())
    depth = 0
    for at in range(start, len(text)):
        depth += {'{': 1, '}': -1}.get(text[at], 0)
        if depth == 0:
            return text[start:at + 1]
    raise ValueError(name)


def keys_read():
    keys = []
    for path, name in READERS:
        keys += KEY.findall(body(read(path), name))
    return keys


def readme_rows():
    text = read('README.md')
    header = re.search(r'^\| key \| meaning \| default \|\n\|[-|]+\|\n((?:\|.*\n)+)', text, re.M)
    assert header, 'no table "| key | meaning | default |" in README.md'
    rows = {}
    for line in header.group(1).splitlines():
        cells = [c.strip() for c in line.strip('|').split(' | ')]
        rows[cells[0].strip('`')] = cells[1:]
    return rows


def manual_rows(path):
    text = read(path)
    table = re.search(r'<table id="program-ini">(.*?)</table>', text, re.S)
    assert table, 'no table "program-ini" in ' + path
    rows = {}
    for row in re.findall(r'<tr>(.*?)</tr>', table.group(1), re.S):
        cells = re.findall(r'<td>(.*?)</td>', row, re.S)
        if cells:
            key = re.sub(r'<[^>]+>', '', cells[0])
            rows[html.unescape(key)] = [re.sub(r'<[^>]+>', '', c).strip() for c in cells[1:]]
    return rows


class ProgramIniKeysTest(unittest.TestCase):
    def test_the_code_reads_keys(self):
        keys = keys_read()
        self.assertIn('Portable', keys)
        self.assertIn('UseLocalTemp', keys)
        self.assertIn('HomePage', keys)

    def test_every_key_has_one_row_with_meaning_and_default(self):
        keys = set(keys_read())
        for where, rows in [('README.md', readme_rows()),
                            ('docs/manual/Ambrelon.html.in', manual_rows('docs/manual/Ambrelon.html.in')),
                            ('docs/manual/Ambrelon-de.html.in', manual_rows('docs/manual/Ambrelon-de.html.in'))]:
            with self.subTest(where=where):
                self.assertEqual(sorted(rows), sorted(keys))
                for key, cells in rows.items():
                    self.assertEqual(len(cells), 2, key)
                    self.assertTrue(all(cells), key)


if __name__ == '__main__':
    unittest.main()
