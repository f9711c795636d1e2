#!/usr/bin/env python3
"""The built manual's option tables list a drop-down's items apart from each other: an item that is
punctuation only (a separator such as "," or ".") is quoted, so that "2 = ," never runs into the ", " that
parts the items.

Usage: manual_items_test.py MANUAL.html..."""
import html
import re
import sys
import unittest

MANUALS = []
ITEM = re.compile(r'(\d+) = (.*?)(?=, \d+ = |$)')


def item_lists(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    for row in re.finditer(r'<tr id="option-(\d+)"><td>\d+</td><td>.*?</td><td>(.*?)</td>', text):
        if row.group(2):
            yield row.group(1), html.unescape(row.group(2))


class ManualItems(unittest.TestCase):
    def test_items_read_apart(self):
        for manual in MANUALS:
            lists = list(item_lists(manual))
            self.assertTrue(lists, manual)
            for option, values in lists:
                items = ITEM.findall(values)
                self.assertEqual([int(n) for n, _ in items], list(range(len(items))), (manual, option, values))
                for _, item in items:
                    self.assertTrue(any(c.isalnum() or c.isspace() for c in item) or
                                    (len(item) > 2 and item[0] == item[-1] == '"'),
                                    (manual, option, values))

    def test_the_separator_list_names_its_characters(self):
        for manual in MANUALS:
            values = dict(item_lists(manual))['1252']
            self.assertIn('2 = ","', values, manual)
            self.assertIn('3 = "."', values, manual)


if __name__ == '__main__':
    MANUALS.extend(sys.argv[1:])
    unittest.main(argv=sys.argv[:1])
