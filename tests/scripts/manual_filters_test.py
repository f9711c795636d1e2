#!/usr/bin/env python3
"""File and folder filters match names without regard to letter case: the built program lists C.TXT for
*.txt and takes SUB for the folder pattern sub, and the built manuals' filter sections say so.

Usage: manual_filters_test.py PROGRAM MANUAL.html..."""
import csv
import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
MANUALS = []


def section(text, anchor):
    """The text of the manual's section whose heading has the id ANCHOR, up to the next heading."""
    found = re.search(r'<h3 id="%s">(.*?)(?=<h[23] )' % anchor, text, re.S)
    assert found, anchor
    return found.group(1)


class ManualFilters(unittest.TestCase):
    def listed(self, folder, pair):
        """The names and folder paths of a CSV listing of FOLDER made with the override PAIR."""
        with tempfile.TemporaryDirectory() as home:
            output = os.path.join(home, 'listing.csv')
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                       QT_QPA_PLATFORM='offscreen')
            env.pop('DISPLAY', None)
            env.pop('WAYLAND_DISPLAY', None)
            r = subprocess.run([PROGRAM, '-c', '1414=1', '-c', '1252=0', '-c', pair, '-l', folder, output],
                               env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(output, encoding='utf-8-sig', newline='') as f:
                rows = list(csv.reader(f, delimiter=';'))
        return {os.path.relpath(row[0], folder) if row[0].startswith('/') else row[0] for row in rows if row}

    def test_filters_ignore_letter_case_as_the_manuals_say(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ['a.txt', 'C.TXT', 'b.doc', 'SUB/in.dat', 'sub/in.dat', 'other/in.dat']:
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                with open(os.path.join(folder, name), 'w') as f:
                    f.write('x')
            for pair, present, absent in [
                ('1410=*.txt', {'a.txt', 'C.TXT'}, {'b.doc', 'in.dat'}),
                ('1557=*.TXT', {'b.doc', 'in.dat'}, {'a.txt', 'C.TXT'}),
                ('1651=sub', {'SUB', 'sub'}, {'other'}),
                ('1653=SUB', {'other', 'a.txt'}, {'SUB', 'sub'}),
            ]:
                with self.subTest(pair=pair):
                    listed = self.listed(folder, pair)
                    self.assertTrue(present <= listed, listed)
                    self.assertFalse(absent & listed, listed)
        for manual in MANUALS:
            with open(manual, encoding='utf-8') as f:
                text = f.read()
            for anchor, pattern, name in [('page-file-filters', '*.txt', 'C.TXT'),
                                          ('page-directory-filters', 'sub', 'SUB')]:
                with self.subTest(manual=manual, anchor=anchor):
                    words = section(text, anchor)
                    self.assertIn('<code>%s</code>' % pattern, words)
                    self.assertIn('<code>%s</code>' % name, words)


if __name__ == '__main__':
    PROGRAM = sys.argv[1]
    MANUALS.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1])
