#!/usr/bin/env python3
"""Document properties of compound files as olefile and exiftool read them, for comparison.

usage: ole_oracle.py FILE...
Prints JSON: {file: {"olefile": {field: value}, "exiftool": {field: value}}}, with the reader's field
names; texts as texts, counts as integers, dates as FILETIME integers (100 ns since 1601, UTC).
A field a tool does not give is left out.
"""
import calendar
import datetime
import json
import subprocess
import sys

import olefile

EPOCH_1601 = 11644473600


def filetime(dt):
    return (calendar.timegm(dt.timetuple()) + EPOCH_1601) * 10000000 + dt.microsecond * 10


def decode(value, codepage):
    if isinstance(value, bytes):
        if codepage in (-535, 65001):
            name = 'utf-8'
        elif codepage in (1200,):
            name = 'utf-16-le'
        else:
            name = 'cp%d' % (codepage & 0xFFFF)
        return value.decode(name, errors='replace').strip()
    return value


def from_olefile(path):
    ole = olefile.OleFileIO(path)
    m = ole.get_metadata()
    out = {}
    texts = {'Title': m.title, 'Subject': m.subject, 'Author': m.author, 'Keywords': m.keywords,
             'Comments': m.comments, 'Template': m.template, 'LastAuthor': m.last_saved_by,
             'Revision': m.revision_number, 'AppName': m.creating_application}
    for field, value in texts.items():
        out[field] = decode(value, m.codepage) if value is not None else ''
    for field, value in {'Category': m.category, 'Manager': m.manager, 'Company': m.company}.items():
        out[field] = decode(value, m.codepage_doc) if value is not None else ''
    for field, value in {'LastPrinted': m.last_printed, 'Created': m.create_time,
                         'LastSaved': m.last_saved_time}.items():
        if isinstance(value, datetime.datetime):
            out[field] = filetime(value)
    for field, value in {'EditTime': m.total_edit_time, 'Pages': m.num_pages, 'Words': m.num_words,
                         'Chars': m.num_chars, 'Security': m.security}.items():
        if value is not None:
            out[field] = int(value)
    return out


EXIF_TEXTS = {'Title': 'Title', 'Subject': 'Subject', 'Author': 'Author', 'Keywords': 'Keywords',
              'Comments': 'Comments', 'Template': 'Template', 'LastModifiedBy': 'LastAuthor',
              'RevisionNumber': 'Revision', 'Software': 'AppName', 'Category': 'Category',
              'Manager': 'Manager', 'Company': 'Company'}
EXIF_DATES = {'LastPrinted': 'LastPrinted', 'CreateDate': 'Created', 'ModifyDate': 'LastSaved'}
EXIF_COUNTS = {'TotalEditTime': 'EditTime', 'Pages': 'Pages', 'Words': 'Words', 'Characters': 'Chars',
               'Security': 'Security'}


def from_exiftool(paths):
    rows = json.loads(subprocess.run(['exiftool', '-j', '-n', '-G1', '-charset', 'FlashPix=UTF8'] + paths,
                                     capture_output=True, check=True).stdout)
    out = {}
    for row in rows:
        fields = {}
        for tag, value in row.items():
            group, _, name = tag.partition(':')
            if group != 'FlashPix':
                continue
            if name in EXIF_TEXTS:
                fields[EXIF_TEXTS[name]] = str(value).strip()
            elif name in EXIF_DATES:
                fields[EXIF_DATES[name]] = filetime(datetime.datetime.strptime(value[:19], '%Y:%m:%d %H:%M:%S'))
            elif name in EXIF_COUNTS:
                fields[EXIF_COUNTS[name]] = int(value)
        out[row['SourceFile']] = fields
    return out


def main():
    paths = sys.argv[1:]
    exif = from_exiftool(paths)
    print(json.dumps({p: {'olefile': from_olefile(p), 'exiftool': exif.get(p, {})} for p in paths},
                     ensure_ascii=False))


if __name__ == '__main__':
    main()
