#!/usr/bin/env python3
"""Writes the HTML manual from its template: each <!--options ...--> line becomes the rows of a table of
option controls, with their captions, drop-down values and hints as Reference.ini gives them (translated
through a language file when one is given).

usage: make_manual.py TEMPLATE REFERENCE_INI OUTPUT [LANGUAGE_FILE]

An entry of an options line is a control id, or ID@LABEL where the caption is the label's (an edit box
captioned by the text in front of it).
"""
import html
import re
import sys


def read_text(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data.startswith(b'\xef\xbb\xbf'):
        data = data[3:]
    return data.decode('utf-8')


def read_reference(path):
    sections, current = {}, None
    for line in read_text(path).splitlines():
        m = re.match(r'^\[(\d+)\]$', line)
        if m:
            current = sections.setdefault(int(m.group(1)), {})
        elif current is not None and '=' in line:
            key, value = line.split('=', 1)
            current[key] = value
    return sections


def read_language(path):
    table = {}
    if not path:
        return table
    for line in read_text(path).splitlines()[1:]:
        if '=' in line:
            english, translated = line.split('=', 1)
            table[english] = translated
    return table


def shown(item):
    """An item as its drop-down shows it: one of punctuation only (a separator) is quoted, so that the
    list of items reads apart from it."""
    return f'"{item}"' if item and not any(c.isalnum() or c.isspace() for c in item) else item


def plain(caption):
    """A caption without its mnemonic marks ("&&" is a literal "&")."""
    return caption.replace('&&', '\0').replace('&', '').replace('\0', '&')


class Manual:
    def __init__(self, reference, language):
        self.reference = reference
        self.language = language
        self.missing = []

    def tr(self, text):
        return self.language.get(text, text)

    def row(self, entry):
        ident, _, label = entry.partition('@')
        control = self.reference.get(int(ident))
        if control is None and label:
            control = {'Hint': self.reference.get(int(label), {}).get('Hint', '')}
        if control is None:
            self.missing.append(ident)
            return ''
        caption = control.get('Caption', '')
        if label:
            caption = self.reference.get(int(label), {}).get('Caption', '')
        values = ''
        if '|' in control.get('Caption', ''):
            items = control['Caption'].split('|')
            values = ', '.join(f'{n} = {html.escape(shown(plain(self.tr(item))))}' for n, item in enumerate(items))
            if not label:
                caption = ''
        hint = control.get('Hint', '')
        return (f'<tr id="option-{ident}"><td>{ident}</td><td>{html.escape(plain(self.tr(caption)))}</td>'
                f'<td>{values}</td><td>{html.escape(self.tr(hint))}</td></tr>')

    def expand(self, template):
        def rows(m):
            return '\n'.join(self.row(entry) for entry in m.group(1).split())
        return re.sub(r'<!--options\s+([^>]*?)\s*-->', rows, template)


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    manual = Manual(read_reference(argv[2]), read_language(argv[4] if len(argv) == 5 else None))
    text = manual.expand(read_text(argv[1]))
    if manual.missing:
        print(f'{argv[1]}: no caption in {argv[2]} for ' + ', '.join(manual.missing), file=sys.stderr)
        return 1
    with open(argv[3], 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
