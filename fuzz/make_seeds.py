#!/usr/bin/env python3
"""Writes small starting corpora for the fuzz targets of the program's own files and of the XML packages.

    fuzz/make_seeds.py OUTPUT_FOLDER

makes OUTPUT_FOLDER/<target>/ for package_readers_fuzz, configuration_file_fuzz, selection_file_fuzz and
language_file_fuzz (each a folder of inputs libFuzzer takes as its corpus).
"""
import io
import pathlib
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

CORE = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
        '<dc:title>Title</dc:title><dc:creator>Ann</dc:creator><cp:keywords>a, b</cp:keywords>'
        '<dcterms:created>2020-01-02T03:04:05Z</dcterms:created><cp:revision>3</cp:revision>'
        '</cp:coreProperties>')
APP = ('<?xml version="1.0" encoding="UTF-8"?><Properties><Template>Normal.dotm</Template>'
       '<TotalTime>12</TotalTime><Pages>3</Pages><Words>456</Words><Company>A &amp; B</Company></Properties>')
META = ('<?xml version="1.0" encoding="UTF-8"?><office:document-meta '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">'
        '<office:meta><dc:title>Half</dc:title><meta:editing-duration>PT1M1.5S</meta:editing-duration>'
        '<meta:creation-date>2021-02-03T04:05:06</meta:creation-date>'
        '<meta:document-statistic meta:page-count="4" meta:word-count="10"/></office:meta>'
        '</office:document-meta>')
OPF = ('<?xml version="1.0"?><package><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
       '<dc:title>Book</dc:title><dc:creator>Ann</dc:creator><dc:date>2019-05-06</dc:date>'
       '<dc:subject>Fiction</dc:subject></metadata></package>')
FB2 = ('<?xml version="1.0" encoding="windows-1251"?><FictionBook><description><title-info>'
       '<genre>prose</genre><author><first-name>Ann</first-name><last-name>Author</last-name></author>'
       '<book-title>Story</book-title><annotation><p>One</p><section><p>Two <b>bold</b></p></section>'
       '</annotation><date value="2001-02-03">2001</date></title-info><document-info>'
       '<program-used>Editor</program-used><date value="2002-03-04"/></document-info></description>'
       '</FictionBook>')


def package(entries, method):
    data = io.BytesIO()
    with zipfile.ZipFile(data, 'w', method) as archive:
        for name, text in entries:
            archive.writestr(name, text.encode('cp1251' if name.endswith('.fb2') else 'utf-8'))
    return data.getvalue()


def packages():
    seeds = {'plain.fb2': FB2.encode('cp1251')}
    for path in sorted((ROOT / 'tests' / 'data' / 'documents').glob('props.*')):
        if zipfile.is_zipfile(path):
            seeds[path.name] = path.read_bytes()
    sets = {
        'ooxml': [('[Content_Types].xml', '<Types/>'), ('docProps/core.xml', CORE), ('docProps/app.xml', APP)],
        'odf': [('mimetype', 'application/vnd.oasis.opendocument.text'), ('meta.xml', META)],
        'epub': [('mimetype', 'application/epub+zip'), ('OEBPS/content.opf', OPF)],
        'fb2zip': [('book.fb2', FB2)],
    }
    for name, entries in sets.items():
        seeds[name + '-stored.zip'] = package(entries, zipfile.ZIP_STORED)
        seeds[name + '-deflated.zip'] = package(entries, zipfile.ZIP_DEFLATED)
    return seeds


def configurations():
    text = ('[Settings]\r\n1414=1\r\n1413=0\r\n1610=1\r\n1647=0\r\n1620=1\r\n1273=0\r\n1420=Title\r\n'
            '1442=2,0|5,1\r\n1238=9\r\n1246=-1\r\nWindow=1|-1|-1|-1|-1|10|20|800|600\r\n'
            '1200=1|2|-16|0|0|0|400|1|0|0|0|0|0|0|0|DejaVu Sans\r\nVersion=2.32\r\nLanguage=German\r\n')
    return {
        'utf8-bom.amc': b'\xef\xbb\xbf' + text.encode('utf-8'),
        'utf16.amc': b'\xff\xfe' + text.encode('utf-16-le'),
        'plain.amc': text.replace('\r\n', '\n').encode('utf-8'),
    }


def selections():
    text = '3|/tmp\n2|/usr/../usr/share\n3|/proc/self/./fd/\n2|smb://server/share\n4|/bad\nno bar\n\n3|/after\n'
    return {
        'utf8-bom.ams': b'\xef\xbb\xbf' + text.encode('utf-8'),
        'utf16.ams': b'\xff\xfe' + text.encode('utf-16-le'),
        'names.ams': b'3|/tmp/\xff\xfe-not-utf8\r\n2|/\r\n',
    }


def languages():
    seeds = {}
    for path in sorted((ROOT / 'resources').glob('*.lng')):
        seeds[path.name] = path.read_bytes()
    reference = '[1442]\r\nCaption=Name|Size|"Quoted"\r\nHint= spaced \r\n[5000]\r\nHint=%am help\r\n'
    seeds['reference.ini'] = b'\xef\xbb\xbf' + reference.encode('utf-8')
    seeds['utf16.lng'] = 'Name=Der Name\r\nSize|x=Gr\u00f6\u00dfe\rA=B\n=leer'.encode('utf-16-le')
    return seeds


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    output = pathlib.Path(sys.argv[1])
    corpora = {
        'package_readers_fuzz': packages(),
        'configuration_file_fuzz': configurations(),
        'selection_file_fuzz': selections(),
        'language_file_fuzz': languages(),
    }
    for target, seeds in corpora.items():
        folder = output / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == '__main__':
    main()
