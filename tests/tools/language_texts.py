#!/usr/bin/env python3
"""The texts a language gives, computed from Reference.ini and a language file without the program.

  language_texts.py expect REFERENCE_INI LANGUAGE_FILE   JSON {"id": {"caption": .., "hint": ..}} of every
                                                          section, each text translated
  language_texts.py pseudo REFERENCE_INI OUT_LNG [MARK]   writes a language that puts MARK (default "[xx]")
                                                          before every "|" part of every caption and hint
Reference.ini is read as profile lookups read it: names without case, the first of duplicate sections and
keys, values trimmed, enclosing quotes removed, at most 1023 characters. A language file is UTF-8 or
UTF-16LE by its byte-order mark (UTF-16LE without one); lines end with CR LF, LF or CR; each line splits at
its first "="; a later line wins.
"""
import json
import re
import sys

MAX_VALUE = 1023


def decode_unicode(data):
    if data.startswith(b'\xef\xbb\xbf'):
        return data[3:].decode('utf-8', errors='replace')
    if data.startswith(b'\xff\xfe'):
        data = data[2:]
    return data.decode('utf-16-le', errors='replace')


def read_reference(path):
    data = open(path, 'rb').read()
    if data.startswith(b'\xef\xbb\xbf'):
        text = data[3:].decode('utf-8')
    else:
        text = decode_unicode(data)
    sections = {}
    current = None
    for line in re.split(r'\r\n|\r|\n', text):
        line = line.strip()
        if line.startswith('['):
            close = line.find(']')
            name = (line[1:close] if close >= 0 else line[1:]).strip().lower()
            current = None if name in sections else sections.setdefault(name, {})
            continue
        if current is None or line.find('=') <= 0:
            continue
        key, value = line.split('=', 1)
        key = key.strip().lower()
        value = value.strip()
        if len(value) >= 2 and value[0] in '"\'' and value[-1] == value[0]:
            value = value[1:-1]
        current.setdefault(key, value[:MAX_VALUE])
    return sections


def read_language(path):
    text = decode_unicode(open(path, 'rb').read())
    mapping = {}
    for line in re.split(r'\r\n|\r|\n', text):
        if '=' in line:
            english, translation = line.split('=', 1)
            mapping[english] = translation
    return mapping


def translate(text, mapping):
    return '|'.join(mapping.get(part, part) for part in text.split('|')).replace('%am', 'Ambrelon')


def expect(reference, language):
    sections = read_reference(reference)
    mapping = read_language(language)
    out = {}
    for name, keys in sections.items():
        out[name] = {'caption': translate(keys.get('caption', ''), mapping),
                     'hint': translate(keys.get('hint', ''), mapping)}
    json.dump(out, sys.stdout, ensure_ascii=False, indent=0, sort_keys=True)


def pseudo(reference, out, mark):
    lines = {}
    for keys in read_reference(reference).values():
        for value in keys.values():
            for part in value.split('|'):
                if part and '=' not in part:
                    lines[part] = mark + part
    with open(out, 'wb') as f:
        f.write(b'\xef\xbb\xbf')
        for english, translation in lines.items():
            f.write((english + '=' + translation + '\r\n').encode('utf-8'))


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == 'expect':
        expect(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'pseudo':
        pseudo(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else '[xx]')
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
