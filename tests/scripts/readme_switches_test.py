#!/usr/bin/env python3
"""The README's table of command-line switches names the switches of the man page (made from the program's
--help), no more and no fewer.

Usage: readme_switches_test.py MAN_PAGE"""
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
MAN_PAGE = None
SWITCH = re.compile(r'(?<![\w-])(--?[a-z][a-z-]*)')


def man_page_switches(path):
    """The switches of the man page's options: the bold words of the line after each .TP."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    switches = set()
    for at, line in enumerate(lines[:-1]):
        if line == '.TP':
            bold = re.findall(r'\\fB(.*?)\\fR', lines[at + 1])
            switches.update(word.replace('\\-', '-') for word in bold if word.startswith('\\-'))
    return switches


def readme_switches():
    with open(os.path.join(ROOT, 'README.md'), encoding='utf-8') as f:
        text = f.read()
    table = re.search(r'^\| switch \| what \|\n\|[-|]+\|\n((?:\|.*\n)+)', text, re.M)
    assert table, 'no table "| switch | what |" in README.md'
    switches = set()
    for line in table.group(1).splitlines():
        first = line.strip('|').split(' | ')[0]
        switches.update(SWITCH.findall(first))
    return switches


class ReadmeSwitches(unittest.TestCase):
    def test_the_table_names_every_switch_of_the_man_page(self):
        from_man_page = man_page_switches(MAN_PAGE)
        self.assertTrue({'-l', '--help'} <= from_man_page, from_man_page)
        self.assertEqual(sorted(readme_switches()), sorted(from_man_page))


if __name__ == '__main__':
    MAN_PAGE = sys.argv.pop(1)
    unittest.main()
