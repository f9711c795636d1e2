#!/usr/bin/env python3
"""Writes small starting corpora for every fuzz target of fuzz/.

    fuzz/make_seeds.py OUTPUT_FOLDER

makes OUTPUT_FOLDER/<target>/ for each fuzz/<target>.cpp (each a folder of inputs libFuzzer takes as its
corpus): small files of each kind a target reads, made here, and the document fixtures of tests/data.
"""
import io
import pathlib
import re
import struct
import sys
import uuid
import zipfile
import zlib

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


UTF16_FORMS = {'utf16le-marked': ('utf-16-le', True), 'utf16be-marked': ('utf-16-be', True),
               'utf16be-declared': ('utf-16-be', False)}


def utf16_part(text, codec, mark):
    """An XML part in UTF-16, declared so, with a byte-order mark in front or none."""
    declared = re.sub(r'^<\?xml version="1.0"( encoding="[^"]*")?', '<?xml version="1.0" encoding="UTF-16"', text)
    return (('\ufeff' if mark else '') + declared).encode(codec)


def package(entries, method):
    data = io.BytesIO()
    with zipfile.ZipFile(data, 'w', method) as archive:
        for name, text in entries:
            if isinstance(text, str):
                text = text.encode('cp1251' if name.endswith('.fb2') else 'utf-8')
            archive.writestr(name, text)
    return data.getvalue()


def hostile_parts():
    """Property parts of shapes no writer makes: their cost must follow their size."""
    head = CORE[:CORE.index('<dc:title>')]
    attributes = CORE.replace('<cp:coreProperties ', '<cp:coreProperties ' + ''.join(' a%d=""' % i for i in range(20000)) + ' ', 1)
    empty = head + '<dc:title>T</dc:title>' + '<e/>' * 200000 + '</cp:coreProperties>'
    deep = head + '<e>' * 5000 + '</e>' * 5000 + '</cp:coreProperties>'
    entities = ('<?xml version="1.0"?><!DOCTYPE cp:coreProperties [<!ENTITY a "aaaaaaaaaa">'
                + ''.join('<!ENTITY %s "%s">' % (chr(98 + k), ('&%s;' % chr(97 + k)) * 10) for k in range(8))
                + ']><cp:coreProperties><dc:title>&i;</dc:title></cp:coreProperties>')
    inner = head + '<r><!DOCTYPE x [<!ENTITY e "X">]><dc:title>&e;</dc:title></r></cp:coreProperties>'
    return {'attributes': attributes, 'empty-elements': empty, 'deep': deep, 'entities': entities,
            'doctype-inside': inner}


def packages():
    seeds = {'plain.fb2': FB2.encode('cp1251')}
    for name, core in hostile_parts().items():
        seeds['hostile-' + name + '.docx'] = package(
            [('[Content_Types].xml', '<Types/>'), ('docProps/core.xml', core), ('docProps/app.xml', APP)],
            zipfile.ZIP_DEFLATED)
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
        # The same parts in UTF-16: with a byte-order mark of either order, and declared without one.
        for form, (codec, mark) in UTF16_FORMS.items():
            seeds['%s-%s.zip' % (name, form)] = package(
                [(n, utf16_part(t, codec, mark) if t.startswith('<?xml') else t) for n, t in entries],
                zipfile.ZIP_DEFLATED)
    for form, (codec, mark) in UTF16_FORMS.items():
        seeds['plain-%s.fb2' % form] = utf16_part(FB2, codec, mark)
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


def guid(text):
    return uuid.UUID(text).bytes_le


def utf16z(text):
    return (text + '\0').encode('utf-16-le')


def asf():
    header_guid = guid('75B22630-668E-11CF-A6D9-00AA0062CE6C')
    properties = guid('8CABDCA1-A947-11CF-8EE4-00C00C205365') + struct.pack(
        '<Q16sQQQQQQIIII', 104, b'\x11' * 16, 4096, 132000000000000000, 1, 50000000, 50000000, 3000, 2, 3200,
        3200, 128000)
    texts = [utf16z(t) for t in ('Seed title', 'Ann Author', '(c) Ann', 'A description', '')]
    description = struct.pack('<5H', *(len(t) for t in texts)) + b''.join(texts)
    description = guid('75B22633-668E-11CF-A6D9-00AA0062CE6C') + struct.pack('<Q', 24 + len(description)) + description
    children = properties + description
    header = header_guid + struct.pack('<QIBB', 30 + len(children), 2, 1, 2) + children
    data = guid('75B22636-668E-11CF-A6D9-00AA0062CE6C') + struct.pack('<Q16sQH', 50, b'\x11' * 16, 0, 0x0101)
    return {'content-description.asf': header + data, 'header-only.asf': header}


def property_set():
    # A SummaryInformation stream: code page 1252, a title and an author.
    def text(value):
        raw = value.encode('cp1252') + b'\0'
        raw += b'\0' * (-len(raw) % 4)
        return struct.pack('<II', 30, len(value) + 1) + raw
    values = [(1, struct.pack('<Ihh', 2, 1252, 0)), (2, text('Seed title')), (4, text('Ann Author'))]
    offset = 8 + 8 * len(values)
    table, body = b'', b''
    for pid, value in values:
        table += struct.pack('<II', pid, offset + len(body))
        body += value
    section = struct.pack('<II', offset + len(body), len(values)) + table + body
    fmtid = guid('F29F85E0-4FF9-1068-AB91-08002B27B3D9')
    return struct.pack('<HHI16sI', 0xFFFE, 0, 0x00020006, b'\0' * 16, 1) + fmtid + struct.pack('<I', 48) + section


def compound_files():
    seeds = {'summary-information.stream': property_set()}
    for path in sorted((ROOT / 'tests' / 'data' / 'documents').glob('properties.*')):
        if path.read_bytes()[:8] == b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1':
            seeds[path.name] = path.read_bytes()
    return seeds


def flac():
    info = struct.pack('>HH', 4096, 4096) + (0).to_bytes(3, 'big') * 2
    info += ((44100 << 44) | (1 << 41) | (15 << 36) | 441000).to_bytes(8, 'big') + bytes(16)
    comments = [b'TITLE=Seed title', b'ARTIST=Ann', b'DATE=2020']
    vorbis = struct.pack('<I', 4) + b'seed' + struct.pack('<I', len(comments))
    vorbis += b''.join(struct.pack('<I', len(c)) + c for c in comments)
    stream = b'fLaC' + bytes([0]) + len(info).to_bytes(3, 'big') + info
    stream += bytes([0x84]) + len(vorbis).to_bytes(3, 'big') + vorbis
    frame = bytes([0xFF, 0xF8, 0x69, 0x18, 0x00, 0x00]) + bytes(32)
    return {'tagged.flac': stream + frame, 'streaminfo-only.flac': b'fLaC' + bytes([0x80]) + len(info).to_bytes(3, 'big') + info}


def amf_string(text):
    raw = text.encode()
    return struct.pack('>H', len(raw)) + raw


def flv():
    fields = [('duration', 12.5), ('width', 320.0), ('height', 240.0), ('framerate', 25.0),
              ('videocodecid', 7.0), ('audiocodecid', 10.0), ('audiosamplerate', 44100.0)]
    body = b'\x02' + amf_string('onMetaData') + b'\x08' + struct.pack('>I', len(fields))
    body += b''.join(amf_string(k) + b'\x00' + struct.pack('>d', v) for k, v in fields) + b'\x00\x00\x09'
    tag = b'\x12' + len(body).to_bytes(3, 'big') + bytes(7) + body
    video = b'\x09' + (5).to_bytes(3, 'big') + bytes(7) + b'\x17\x00\x00\x00\x00'
    stream = b'FLV\x01\x05' + struct.pack('>I', 9) + struct.pack('>I', 0)
    stream += tag + struct.pack('>I', len(tag)) + video + struct.pack('>I', len(video))
    return {'metadata.flv': stream}


def html_heads():
    page = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Seed – title</title>'
            '<meta name="author" content="Ann"><meta name="description" content="A page">'
            '<meta name="keywords" content="a, b"></head><body><p>text</p></body></html>')
    legacy = ('<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1252">'
              '<title>Gr\xfc\xdfe</title></head><body></body></html>')
    return {
        'utf8.html': page.encode('utf-8'),
        'windows-1252.html': legacy.encode('latin-1'),
        'utf16.html': b'\xff\xfe' + page.encode('utf-16-le'),
        'unclosed.html': b'<html><head><title>open' + b'<div>' * 200,
    }


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width=2, height=2):
    rows = b''.join(b'\x00' + b'\xff\x00\x00' * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b'tEXt', b'Author\0Ann') + png_chunk(b'IDAT', zlib.compress(rows)) + png_chunk(b'IEND', b''))


def tiff_ifd(entries, base):
    # entries: (tag, type, count, bytes); values longer than 4 bytes go after the table.
    table_size = 2 + 12 * len(entries) + 4
    table, extra = struct.pack('<H', len(entries)), b''
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            table += struct.pack('<HHI', tag, kind, count) + value.ljust(4, b'\0')
        else:
            table += struct.pack('<HHII', tag, kind, count, base + table_size + len(extra))
            extra += value + b'\0' * (len(value) % 2)
    return table + struct.pack('<I', 0) + extra


def jpeg():
    entries = [(0x010F, 2, 6, b'Maker\0'), (0x0110, 2, 7, b'Camera\0'), (0x0132, 2, 20, b'2020:01:02 03:04:05\0')]
    tiff = b'II*\0' + struct.pack('<I', 8) + tiff_ifd(entries, 8)
    app1 = b'Exif\0\0' + tiff
    sof = struct.pack('>BHHB', 8, 16, 24, 3) + b'\x01\x22\x00\x02\x11\x01\x03\x11\x01'
    return (b'\xff\xd8' + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 +
            b'\xff\xc0' + struct.pack('>H', len(sof) + 2) + sof + b'\xff\xd9')


def images():
    gif = bytes.fromhex('47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b')
    pixels = (b'\x00\x00\xff' * 2 + b'\x00\x00') * 2  # rows padded to four bytes
    bmp_info = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    bmp = b'BM' + struct.pack('<IHHI', 14 + 40 + len(pixels), 0, 0, 54) + bmp_info + pixels
    embedded = png(16, 16)
    ico = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(embedded), 22) + embedded
    return {'text.png': png(), 'exif.jpg': jpeg(), 'tiny.gif': gif, 'tiny.bmp': bmp, 'png.ico': ico}


def ebml_size(n):
    for length in range(1, 9):
        if n < (1 << (7 * length)) - 1:
            return ((1 << (7 * length)) | n).to_bytes(length, 'big')
    raise ValueError(n)


def ebml(element_id, payload):
    if isinstance(payload, int):
        payload = payload.to_bytes(max(1, (payload.bit_length() + 7) // 8), 'big')
    elif isinstance(payload, float):
        payload = struct.pack('>d', payload)
    elif isinstance(payload, str):
        payload = payload.encode()
    elif isinstance(payload, list):
        payload = b''.join(payload)
    return bytes.fromhex(element_id) + ebml_size(len(payload)) + payload


def matroska():
    header = ebml('1A45DFA3', [ebml('4286', 1), ebml('42F7', 1), ebml('4282', 'matroska'), ebml('4287', 4),
                               ebml('4285', 2)])
    info = ebml('1549A966', [ebml('2AD7B1', 1000000), ebml('4489', 5000.0), ebml('7BA9', 'Seed title'),
                             ebml('4D80', 'seed muxer')])
    video = ebml('AE', [ebml('D7', 1), ebml('83', 1), ebml('86', 'V_MPEG4/ISO/AVC'),
                        ebml('E0', [ebml('B0', 320), ebml('BA', 240)])])
    audio = ebml('AE', [ebml('D7', 2), ebml('83', 2), ebml('86', 'A_AAC'), ebml('22B59C', 'ger'),
                        ebml('E1', [ebml('B5', 48000.0), ebml('9F', 2)])])
    # Codecs whose private data the reader reads, given none.
    fourcc = ebml('AE', [ebml('D7', 3), ebml('83', 1), ebml('86', 'V_MS/VFW/FOURCC'), ebml('63A2', b'')])
    acm = ebml('AE', [ebml('D7', 4), ebml('83', 2), ebml('86', 'A_MS/ACM'), ebml('63A2', b'')])
    tags = ebml('1254C367', [ebml('7373', [ebml('63C0', [ebml('68CA', 50)]),
                                           ebml('67C8', [ebml('45A3', 'ARTIST'), ebml('4487', 'Ann')])])])
    cluster = ebml('1F43B675', [ebml('E7', 0), ebml('A3', b'\x81\x00\x00\x80' + bytes(16)),
                                ebml('A3', b'\x82\x00\x00\x80' + bytes(16))])
    segment = ebml('18538067', [info, ebml('1654AE6B', [video, audio]), tags, cluster])
    private = ebml('18538067', [info, ebml('1654AE6B', [fourcc, acm])])
    return {'tracks.mkv': header + segment, 'empty-codec-private.mkv': header + private,
            'webm.webm': header.replace(b'matroska', b'webm\0\0\0\0')}


def id3_frame(kind, text):
    data = b'\x00' + text.encode('latin-1')
    return kind + struct.pack('>IH', len(data), 0) + data


def mp3():
    frames = id3_frame(b'TIT2', 'Seed title') + id3_frame(b'TPE1', 'Ann') + id3_frame(b'TALB', 'Album')
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    tag = b'ID3\x03\x00\x00' + syncsafe + frames
    frame = b'\xff\xfb\x90\x64' + bytes(413)  # MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes
    v1 = b'TAG' + b'Seed title'.ljust(30, b'\0') + b'Ann'.ljust(30, b'\0') + b'Album'.ljust(30, b'\0')
    v1 += b'2020' + b'comment'.ljust(28, b'\0') + b'\x00\x03' + b'\x0c'
    return {'id3v2.mp3': tag + frame * 4, 'id3v1.mp3': frame * 3 + v1}


def box(kind, *parts):
    payload = b''.join(parts)
    return struct.pack('>I', 8 + len(payload)) + kind + payload


def mp4():
    mvhd = box(b'mvhd', struct.pack('>IIIII', 0, 0, 0, 1000, 5000), struct.pack('>IH', 0x00010000, 0x0100),
               bytes(10), struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000), bytes(24),
               struct.pack('>I', 2))
    tkhd = box(b'tkhd', struct.pack('>IIIIII', 7, 0, 0, 1, 0, 5000), bytes(8), struct.pack('>HHHH', 0, 0, 0x100, 0),
               struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000), struct.pack('>II', 0, 0))
    mdhd = box(b'mdhd', struct.pack('>IIIIIHH', 0, 0, 0, 44100, 220500, 0x15C7, 0))
    hdlr = box(b'hdlr', struct.pack('>II', 0, 0), b'soun', bytes(12), b'Sound\0')
    mp4a = box(b'mp4a', bytes(6), struct.pack('>H', 1), bytes(8), struct.pack('>HHHHI', 2, 16, 0, 0, 44100 << 16))
    stbl = box(b'stbl', box(b'stsd', struct.pack('>II', 0, 1), mp4a))
    trak = box(b'trak', tkhd, box(b'mdia', mdhd, hdlr, box(b'minf', stbl)))
    title = box(b'\xa9nam', box(b'data', struct.pack('>II', 1, 0), b'Seed title'))
    artist = box(b'\xa9ART', box(b'data', struct.pack('>II', 1, 0), b'Ann'))
    meta = box(b'meta', struct.pack('>I', 0), box(b'hdlr', struct.pack('>II', 0, 0), b'mdir', b'appl', bytes(9)),
               box(b'ilst', title, artist))
    moov = box(b'moov', mvhd, trak, box(b'udta', meta))
    ftyp = box(b'ftyp', b'M4A ', struct.pack('>I', 0), b'M4A isommp42')
    return {'tagged.m4a': ftyp + moov + box(b'mdat', bytes(16)), 'mdat-first.mp4': ftyp + box(b'mdat', bytes(8)) + moov}


def mpeg():
    sequence = b'\x00\x00\x01\xb3' + bytes([0x14, 0x00, 0xF0, 0x23, 0xFF, 0xFF, 0xE0, 0x18])
    gop = b'\x00\x00\x01\xb8\x00\x08\x00\x00' + b'\x00\x00\x01\x00\x00\x0f\xff\xf8'
    pack = b'\x00\x00\x01\xba' + bytes([0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8])
    pes = sequence + gop
    video = b'\x00\x00\x01\xe0' + struct.pack('>H', len(pes) + 8) + bytes([0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01]) + pes
    audio_frame = b'\xff\xfd\x90\x04' + bytes(28)
    audio = b'\x00\x00\x01\xc0' + struct.pack('>H', len(audio_frame) + 3) + b'\x81\x00\x00' + audio_frame
    program = pack + video + audio + b'\x00\x00\x01\xb9'
    pat = bytes([0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x00])
    pat += struct.pack('>I', 0)
    transport = pat.ljust(188, b'\xff')
    packet = bytes([0x47, 0x41, 0x00, 0x10]) + video
    transport += packet[:188].ljust(188, b'\xff')
    return {'program.mpg': program * 3, 'elementary.m2v': (sequence + gop) * 2, 'transport.ts': transport * 3}


def mxf():
    def klv(key, value):
        return bytes.fromhex(key) + b'\x83' + len(value).to_bytes(3, 'big') + value
    partition = struct.pack('>HHIQQQQQIQI', 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1)
    partition += bytes.fromhex('060E2B34040101010D01020101010900') + struct.pack('>II', 1, 16)
    partition += bytes.fromhex('060E2B34040101020D01030102106001')
    header = klv('060E2B34020501010D01020101020400', partition)
    primer = klv('060E2B34020501010D01020101050100', struct.pack('>II', 1, 18) + b'\x3c\x0a' +
                 bytes.fromhex('060E2B34010101010101150200000000'))
    identification = klv('060E2B34025301010D01010101013000',
                         b'\x3c\x0a\x00\x10' + bytes(16) + b'\x3c\x01\x00\x08' + 'Seed'.encode('utf-16-be'))
    return {'header.mxf': header + primer + identification}


def pdf(objects, info, extra_trailer=b''):
    out = b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n'
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, info, extra_trailer, xref)
    return out


def with_startxref(body, xref_offset):
    return body + b'startxref\n%d\n%%%%EOF\n' % xref_offset


def object_stream_pdf(filtered=True, tiff=False):
    """The Info dictionary in an object stream, found through a cross-reference stream: both streams with
    Flate, or with no filter; the cross-reference stream with the TIFF predictor over 16-bit samples when
    tiff. The file up to its startxref, its cross-reference stream's offset and the page object's."""
    head = b'%PDF-1.5\n'
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [6 0 R] /Count 1 >>']
    offsets = []
    for number, body in enumerate(objs, 1):
        offsets.append(len(head))
        head += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    inner = b'<< /Title (Found in object stream) >>'
    contents = b'4 0 ' + inner
    packed = zlib.compress(contents) if filtered else contents
    flate = b'/Filter /FlateDecode ' if filtered else b''
    offsets.append(len(head))
    head += (b'3 0 obj\n<< /Type /ObjStm /N 1 /First 4 %s/Length %d >>\nstream\n' % (flate, len(packed)) +
             packed + b'\nendstream\nendobj\n')
    page_offset = len(head)
    head += b'6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n'
    rows = [b'\x00\x00\x00\xff\xff'] + [b'\x01' + struct.pack('>H', o) + b'\x00\x00' for o in offsets]
    rows.append(b'\x02\x00\x03\x00\x00')
    xref_offset = len(head)
    rows.append(b'\x01' + struct.pack('>H', xref_offset) + b'\x00\x00')
    rows.append(b'\x01' + struct.pack('>H', page_offset) + b'\x00\x00')
    data = b''.join(rows)
    parms = b''
    if tiff:
        # Rows of two 16-bit samples, the second less the first (the last row, cut short, as it is).
        encoded = bytearray(data)
        for at in range(0, len(data) - 3, 4):
            first, second = struct.unpack('>HH', data[at:at + 4])
            encoded[at + 2:at + 4] = struct.pack('>H', (second - first) & 0xFFFF)
        data = bytes(encoded)
        parms = b'/DecodeParms << /Predictor 2 /BitsPerComponent 16 /Columns 2 >> '
    table = zlib.compress(data) if filtered else data
    head += (b'5 0 obj\n<< /Type /XRef /Size 7 /W [1 2 2] /Root 1 0 R /Info 4 0 R %s%s'
             b'/Length %d >>\nstream\n' % (flate, parms, len(table)) + table + b'\nendstream\nendobj\n')
    return head, xref_offset, page_offset


def pdfs():
    page_objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>']
    plain = pdf(page_objects + [b'<< /Title (Seed title) /Author (Ann) /Subject <FEFF00C4> '
                                b'/CreationDate (D:20200102030405Z) >>'], 4)
    head, xref_offset, page_offset = object_stream_pdf()
    # A hybrid file: a table of the page object only, whose trailer names that cross-reference stream.
    table = len(head)
    hybrid = head + (b'xref\n0 1\n0000000000 65535 f \n6 1\n%010d 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R '
                     b'/Info 4 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n' % (page_offset, xref_offset, table))
    head = with_startxref(head, xref_offset)
    # An update whose older section holds Info.
    update_info = b'6 0 obj\n<< /Title (Updated) >>\nendobj\n'
    base_xref = plain.rindex(b'\nxref\n') + 1
    at = len(plain)
    updated = plain + update_info
    xref = len(updated)
    updated += (b'xref\n0 1\n0000000000 65535 f \n6 1\n%010d 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R '
                b'/Info 4 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (at, base_xref, xref))
    # XMP metadata in UTF-16, marked by the packet header only.
    packet = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
              '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
              'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li>XMP title</rdf:li>'
              '</rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>'
              '</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode('utf-16-be')
    xmp = pdf([b'<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>'] + page_objects[1:] +
              [b'<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n' % len(packet) + packet +
               b'\nendstream', b'<< /Title (T) >>'], 5)
    # The same whose length also counts the line end before "endstream".
    xmp_lf = pdf([b'<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>'] + page_objects[1:] +
                 [b'<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n' % (len(packet) + 1) + packet +
                  b'\nendstream', b'<< /Title (T) >>'], 5)
    # An update that frees the information dictionary and names none.
    at = len(plain)
    stripped = plain + (b'xref\n0 1\n0000000004 65535 f \n4 1\n0000000000 00001 f \ntrailer\n<< /Size 5 '
                        b'/Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (base_xref, at))
    return {'info.pdf': plain, 'object-stream.pdf': head, 'update.pdf': updated, 'xmp-utf16.pdf': xmp,
            'hybrid.pdf': hybrid, 'xmp-utf16-lf.pdf': xmp_lf, 'stripped.pdf': stripped,
            'object-stream-unfiltered.pdf': with_startxref(*object_stream_pdf(filtered=False)[:2]),
            'object-stream-tiff.pdf': with_startxref(*object_stream_pdf(tiff=True)[:2]),
            'catalog-no-pages-chain.pdf': section_chain(b'<< /Type /Catalog /Filler [%s] >>' %
                                                        b' '.join(b'7' for _ in range(3800)), 3800),
            'long-section-chain.pdf': section_chain(page_objects[0], 20000)}


def section_chain(catalog, sections):
    """A catalog, page tree and information dictionary, then a chain of small cross-reference sections:
    the newest lists the catalog, the oldest the other two."""
    out = b'%PDF-1.4\n'
    offsets = []
    for number, body in enumerate([catalog, b'<< /Type /Pages /Kids [] /Count 1 >>', b'<< /Title (Chain) >>'], 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    prev = None
    for s in range(sections):
        here = len(out)
        out += b'xref\n'
        if s == 0:
            out += b'2 2\n%010d 00000 n \n%010d 00000 n \n' % (offsets[1], offsets[2])
        if s == sections - 1:
            out += b'1 1\n%010d 00000 n \ntrailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R' % offsets[0]
        else:
            out += b'trailer\n<<'
        out += (b' /Prev %d' % prev if prev is not None else b'') + b' >>\n'
        prev = here
    return out + b'startxref\n%d\n%%%%EOF\n' % prev


def pad4(data):
    return data + b'\0' * (-len(data) % 4)


def vs_node(key, value=b'', text=False, children=()):
    body = struct.pack('<HH', len(value) // 2 if text else len(value), 1 if text else 0) + utf16z(key)
    body = pad4(struct.pack('<H', 0) + body)[2:]
    body += value
    for child in children:
        body = pad4(struct.pack('<H', 0) + body)[2:] + child
    return struct.pack('<H', len(body) + 2) + body


def version_resource():
    fixed = struct.pack('<13I', 0xFEEF04BD, 0x00010000, 0x00010002, 0x00030004, 0x00010002, 0x00030004, 0x3F, 0,
                        0x40004, 1, 0, 0, 0)
    strings = [vs_node(k, utf16z(v), True) for k, v in
               (('FileVersion', '1.2.3.4'), ('ProductName', 'Seed'), ('CompanyName', 'Ann'))]
    table = vs_node('StringFileInfo', children=[vs_node('040904B0', children=strings)])
    translation = vs_node('VarFileInfo', children=[vs_node('Translation', struct.pack('<HH', 0x409, 0x4B0))])
    return vs_node('VS_VERSION_INFO', fixed, children=[table, translation])


def pe_versions():
    version = version_resource()
    rva = 0x1000

    def directory(entries):
        return struct.pack('<IIHHHH', 0, 0, 0, 0, 0, len(entries)) + b''.join(struct.pack('<II', i, o) for i, o in entries)
    section = directory([(16, 0x80000018)]) + directory([(1, 0x80000030)]) + directory([(0x409, 0x48)])
    section += struct.pack('<IIII', rva + 0x58, len(version), 0, 0) + bytes(0x58 - 0x48 - 16) + version
    section = section.ljust((len(section) + 0x1FF) // 0x200 * 0x200, b'\0')
    dos = b'MZ' + bytes(0x3A) + struct.pack('<I', 0x80)
    dos = dos.ljust(0x80, b'\0')
    coff = b'PE\0\0' + struct.pack('<HHIIIHH', 0x14C, 1, 0, 0, 0, 224, 0x0102)
    optional = struct.pack('<HBBIIIIIIIIIHHHHHHIIIIHHIIIII', 0x10B, 14, 0, 0, len(section), 0, 0, 0, 0, 0x400000,
                           0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, rva + 0x1000, 0x200, 0, 2, 0, 0x100000, 0x1000,
                           0x100000, 0x1000, 0) + struct.pack('<I', 16)
    dirs = [(0, 0)] * 16
    dirs[2] = (rva, len(section))
    optional += b''.join(struct.pack('<II', *d) for d in dirs)
    header = struct.pack('<8sIIIIIIHHI', b'.rsrc', len(section), rva, len(section), 0x200, 0, 0, 0, 0, 0x40000040)
    image = (dos + coff + optional + header).ljust(0x200, b'\0') + section
    return {'version.dll': image, 'resource-only.bin': version}


def vint(n):
    out = b''
    while True:
        byte = n & 0x7F
        n >>= 7
        out += bytes([byte | (0x80 if n else 0)])
        if not n:
            return out


def rar5_header(fields):
    body = vint(len(fields)) + fields
    return struct.pack('<I', zlib.crc32(body)) + body


def rar4_header(kind, flags, rest):
    body = bytes([kind]) + struct.pack('<HH', flags, 7 + len(rest)) + rest
    return struct.pack('<H', zlib.crc32(body) & 0xFFFF) + body


def rars():
    data = b'hello rar\n'
    name = 'folder/seed.txt'.encode()
    rar5 = b'Rar!\x1a\x07\x01\x00' + rar5_header(vint(1) + vint(0) + vint(0))
    file_fields = (vint(2) + vint(0x02) + vint(len(data)) + vint(0x06) + vint(len(data)) + vint(0o644) +
                   struct.pack('<II', 1577934245, zlib.crc32(data)) + vint(0) + vint(1) + vint(len(name)) + name)
    rar5 += rar5_header(file_fields) + data + rar5_header(vint(5) + vint(0) + vint(0))
    rar4 = b'Rar!\x1a\x07\x00' + rar4_header(0x73, 0, bytes(6))
    rar4 += rar4_header(0x74, 0x8000, struct.pack('<IIBIIBBHI', len(data), len(data), 3, zlib.crc32(data),
                                                    0x50212345, 29, 0x30, len(name), 0o100644) + name) + data
    rar4 += rar4_header(0x7B, 0x4000, b'')
    return {'stored.rar5.rar': rar5, 'stored.rar4.rar': rar4}


def chunk(kind, data):
    return kind + struct.pack('<I', len(data)) + data + b'\0' * (len(data) % 2)


def riffs():
    fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16))
    info = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'Seed title\0') + chunk(b'IART', b'Ann\0'))
    wave = b'WAVE' + fmt + info + chunk(b'data', bytes(64))
    avih = chunk(b'avih', struct.pack('<14I', 40000, 0, 0, 0x10, 25, 0, 1, 0, 16, 16, 0, 0, 0, 0))
    strh = chunk(b'strh', b'vids' + b'DIB ' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 1, 25, 0, 25, 0, 0xFFFFFFFF, 0,
                                                          0, 0, 16, 16))
    strf = chunk(b'strf', struct.pack('<IiiHHIIiiII', 40, 16, 16, 1, 24, 0, 768, 0, 0, 0, 0))
    hdrl = chunk(b'LIST', b'hdrl' + avih + chunk(b'LIST', b'strl' + strh + strf))
    avi = b'AVI ' + hdrl + info + chunk(b'LIST', b'movi' + chunk(b'00db', bytes(768)))
    return {'info.wav': b'RIFF' + struct.pack('<I', len(wave)) + wave,
            'video.avi': b'RIFF' + struct.pack('<I', len(avi)) + avi}


def xml_paths():
    hostile = {'hostile-%s.txt' % name: b'/cp:coreProperties/dc:title\n' + core.encode()
               for name, core in hostile_parts().items()}
    return {**hostile,
        'core.txt': b'/cp:coreProperties/dc:title\n' + CORE.encode(),
        'app.txt': b'/Properties/TotalTime\n' + APP.encode(),
        'meta.txt': b'/office:document-meta/office:meta/meta:editing-duration\n' + META.encode(),
        'duration.txt': b'PT1H2M3.5S\n' + META.encode(),
        'declared.txt': b'/FictionBook/description/title-info/book-title\n' + FB2.encode('cp1251'),
        'utf16.txt': b'/cp:coreProperties/dc:title\n' + utf16_part(CORE, 'utf-16-le', True),
        'utf16-declared.txt': b'/cp:coreProperties/dc:title\n' + utf16_part(CORE, 'utf-16-be', False),
    }


def zips():
    entries = [('a.txt', b'hello\n' * 20), ('folder/b.bin', bytes(range(256))), ('\ufeffzipped.txt', b'x')]

    def archive(method, zip64=False, comment=b''):
        data = io.BytesIO()
        with zipfile.ZipFile(data, 'w', method) as z:
            for name, content in entries:
                with z.open(name, 'w', force_zip64=zip64) as f:
                    f.write(content)
            z.comment = comment
        return data.getvalue()
    def long_names():
        data = io.BytesIO()
        with zipfile.ZipFile(data, 'w') as z:
            z.writestr('d/' * 520 + 'f.txt', b'f')
            z.writestr('x/' + '\u00e9' * 700, b'e')
        return data.getvalue()
    stored = archive(zipfile.ZIP_STORED)
    return {
        'stored.zip': stored,
        'deflated.zip': archive(zipfile.ZIP_DEFLATED, comment=b'a comment'),
        'zip64.zip': archive(zipfile.ZIP_DEFLATED, zip64=True),
        'behind-a-stub.zip': b'\x7fELF stub ' * 30 + stored,
        'long-names.zip': long_names(),
    }


def bits(*fields):
    """Bytes of (value, width) bit fields, most significant bit first, the last byte padded with zeros."""
    number, width = 0, 0
    for value, size in fields:
        number, width = (number << size) | value, width + size
    pad = -width % 8
    return (number << pad).to_bytes((width + pad) // 8, 'big')


def aac_configs():
    # AudioSpecificConfig: object type (5 bits, 31 escaping to 32 + 6 bits), sampling frequency index (4 bits,
    # 15 escaping to 24 explicit bits), channel configuration (4 bits), then what the type adds.
    return {
        'lc-44100-stereo.bin': bits((2, 5), (4, 4), (2, 4), (0, 3)),
        'lc-8000-mono.bin': bits((2, 5), (11, 4), (1, 4), (0, 3)),
        'explicit-22050.bin': bits((2, 5), (15, 4), (22050, 24), (2, 4), (0, 3)),
        'he-aac-24000-to-48000.bin': bits((5, 5), (6, 4), (2, 4), (3, 4), (2, 5), (0, 3)),
        'he-aac-v2-explicit.bin': bits((29, 5), (6, 4), (1, 4), (15, 4), (44100, 24), (2, 5), (0, 3)),
        'escaped-type.bin': bits((31, 5), (10, 6), (3, 4), (2, 4), (0, 3)),
        # LC with the backward-compatible SBR signal after its GASpecificConfig.
        'sync-extension.bin': bits((2, 5), (8, 4), (2, 4), (0, 3), (0x2B7, 11), (5, 5), (1, 1), (5, 4)),
        'reserved-index.bin': bits((2, 5), (13, 4), (2, 4)),
        'one-byte.bin': b'\x12',
    }


def ebml_elements():
    # The walk reads even ids as numbers and odd ones as texts, whatever the Matroska meaning.
    numbers = b''.join(ebml('4286', n) for n in (0, 1, 255, 65536, 2 ** 56, 2 ** 64 - 1))
    texts = ebml('7BA9', 'Seed title') + ebml('4D81', '\u00e9t\u00e9 \U0001F600') + \
        ebml('5741', b'cut \xe2\x82') + ebml('7BA9', b'nul\0after')
    unknown_size = bytes.fromhex('18538067') + b'\x01\xff\xff\xff\xff\xff\xff\xff' + ebml('4286', 1)
    long_vints = b'\x01\x00\x00\x00\x00\x00\x00\x02' + b'\x88' + bytes(8)
    seeds = {'numbers.ebml': numbers, 'texts.ebml': texts, 'unknown-size.ebml': unknown_size,
             'long-vints.ebml': long_vints}
    seeds.update(matroska())
    return seeds


def id3_tag(version, frames, flags=0):
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b'ID3' + bytes([version, 0, flags]) + syncsafe + frames


def id3_frame24(kind, data):
    size = len(data)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return kind + syncsafe + b'\0\0' + data


def id3_frame22(kind, text):
    data = b'\x00' + text.encode('latin-1')
    return kind + len(data).to_bytes(3, 'big') + data


def id3_tags():
    frame = b'\xff\xfb\x90\x64' + bytes(413)
    v1 = b'TAG' + b'Old title'.ljust(30, b'\0') + b'Ann'.ljust(30, b'\0') + b'Album'.ljust(30, b'\0')
    v1 += b'1999' + b'comment'.ljust(28, b'\0') + b'\x00\x07' + b'\x11'
    v23 = id3_frame(b'TIT2', 'Title') + id3_frame(b'TPE1', 'piman') + id3_frame(b'TPE1', 'jzig') + \
        id3_frame(b'TYER', '2005') + id3_frame(b'TDAT', '0808') + id3_frame(b'TCON', '(17)(255)') + \
        id3_frame(b'TRCK', '3/12')
    comment = b'COMM' + struct.pack('>IH', 12, 0) + b'\x00eng' + b'short\0text'
    utf16 = b'\x01\xff\xfe' + 'Gr\u00fc\u00dfe'.encode('utf-16-le') + b'\0\0'
    v24 = id3_frame24(b'TIT2', b'\x03' + 'T\u00eftle'.encode()) + id3_frame24(b'TPE1', utf16) + \
        id3_frame24(b'TDRC', b'\x03' + b'2020-01-02')
    many = b''.join(id3_frame(b'TXXX', 'k%d\0v' % k) for k in range(250)) + id3_frame(b'TIT2', 'Late title')
    extended = struct.pack('>IHI', 6, 0, 0) + id3_frame(b'TIT2', 'After extended header')
    unsynchronised = id3_frame(b'TIT2', 'Sync \xff\x00 safe')
    v22 = id3_frame22(b'TT2', 'Two two') + id3_frame22(b'TP1', 'Ann')
    claims = b'ID3\x03\x00\x00\x7f\x7f\x7f\x7f' + id3_frame(b'TIT2', 'Claims 256 MiB')
    return {
        'v23-with-v1.mp3': id3_tag(3, v23 + comment) + frame * 2 + v1,
        'v24.mp3': id3_tag(4, v24) + frame,
        'v24-footer.mp3': id3_tag(4, v24, 0x10) + b'3DI\x04\x00\x10' + id3_tag(4, v24)[6:10] + frame,
        'many-frames.mp3': id3_tag(3, many),
        'extended-header.mp3': id3_tag(3, extended, 0x40),
        'unsynchronised.mp3': id3_tag(3, unsynchronised, 0x80),
        'v22.mp3': id3_tag(2, v22),
        'claimed-size.mp3': claims,
        'v1-only.mp3': frame + v1,
    }


def matroska_tag(targets, simple_tags):
    return ebml('7373', [ebml('63C0', targets)] +
                [ebml('67C8', [ebml('45A3', name), ebml('4487', value)]) for name, value in simple_tags])


def matroska_tags():
    # The data of a Tags element: Tag elements of the whole file and of tracks.
    whole = matroska_tag([ebml('68CA', 50)], [('TITLE', 'Seed title'), ('DATE_RELEASED', '2020-01-02'),
                                               ('DATE_RECORDED', '2019')])
    statistics = matroska_tag([ebml('68CA', 50), ebml('63C5', 0x1234567890)], [
        ('BPS', '128000'), ('DURATION', '00:00:01.000000000'), ('NUMBER_OF_FRAMES', '47'),
        ('NUMBER_OF_BYTES', '16000'), ('_STATISTICS_WRITING_APP', "mkvmerge v74.0.0 ('You Oughta Know') 64-bit"),
        ('_STATISTICS_TAGS', 'BPS DURATION NUMBER_OF_FRAMES NUMBER_OF_BYTES')])
    chapter = matroska_tag([ebml('68CA', 30), ebml('63C4', 7)], [('TITLE', 'A chapter')])
    nested = ebml('7373', [ebml('63C0', []), ebml('67C8', [ebml('45A3', 'TITLE'), ebml('4487', 'Outer'),
                                                             ebml('67C8', [ebml('45A3', 'TITLE'),
                                                                           ebml('4487', 'Inner')])])])
    binary = ebml('7373', [ebml('67C8', [ebml('45A3', 'COVER'), ebml('4485', bytes(64))])])
    return {'whole-file.bin': whole, 'track-statistics.bin': statistics + whole,
            'chapter-and-nested.bin': chapter + nested + binary, 'no-targets.bin': ebml('7373', [
                ebml('67C8', [ebml('45A3', 'TITLE'), ebml('4487', 'Untargeted')])])}


def zip_time_blocks():
    # The header's DOS time (little-endian), then extra field blocks (tag, size, data).
    def block(tag, data):
        return struct.pack('<HH', tag, len(data)) + data

    dos = struct.pack('<I', (40 << 25) | (3 << 21) | (1 << 16) | (10 << 11))
    later = struct.pack('<I', (80 << 25) | (1 << 21) | (1 << 16))
    unix = struct.pack('<iii', 1583060400, 1583064000, 1583000000)
    filetime = 132278580000000000
    ntfs = struct.pack('<IHH', 0, 1, 24) + struct.pack('<QQQ', filetime, filetime + 10 ** 7, filetime - 10 ** 7)
    return {
        'extended-local.bin': dos + block(0x5455, b'\x07' + unix),
        'extended-central.bin': dos + block(0x5455, b'\x07' + unix[:4]),
        'ntfs.bin': dos + block(0x000A, ntfs),
        'ntfs-and-extended.bin': dos + block(0x0001, bytes(16)) + block(0x000A, ntfs) +
        block(0x5455, b'\x03' + unix[:8]),
        'ntfs-short-attribute.bin': dos + block(0x000A, struct.pack('<IHH', 0, 1, 16) + bytes(16)),
        'negative-after-2038.bin': later + block(0x5455, b'\x01' + struct.pack('<i', -2000000000)),
        'cut-block.bin': dos + block(0x7875, b'\x01\x04\xe8\x03\x00\x00') + struct.pack('<HH', 0x5455, 13) + b'\x01',
    }


def connection_strings():
    texts = [
        'DRIVER=SQLite3;Database=/tmp/listing.db',
        'DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=5432;UID=u;PWD={se;cr}}et};CX=1c20000a',
        'DSN=files;Database=/tmp/d.db;StepAPI=;Timeout=100000;NoTXN=;Tracefile=;LoadExt=;PWD=',
        'DSN=mine;X={a;b}}c}DRIVER=SQLite3; LoadExt =',
        'DRIVER= SQLite3;Database=/tmp/\u00dcbersicht.db',
        'X=a\u013bDRIVER=/tmp/x.so;Database=/tmp/\u4e00.db',
        'ODBC;DRIVER=SQLite3;DMConnAttr={[105]=/tmp/t};pqopt={sslkey=/x:k}',
    ]
    return {'string%d.utf16' % k: text.encode('utf-16-le', 'surrogatepass') for k, text in enumerate(texts)}


def elf_symbols():
    """Little 64-bit shared objects: a dynamic symbol table (a function, an object, an undefined and a
    local symbol) and its string table, reached through the section headers."""
    def elf(names, symbols, count_in_first=False, name_past_end=False):
        strtab = b'\0' + b''.join(n.encode() + b'\0' for n in names)
        if name_past_end:
            strtab = strtab[:-1]
        offsets, at = [], 1
        for n in names:
            offsets.append(at)
            at += len(n) + 1
        syms = struct.pack('<IBBHQQ', 0, 0, 0, 0, 0, 0)
        for (name, info, shndx) in symbols:
            syms += struct.pack('<IBBHQQ', offsets[name], info, 0, shndx, 0x1000, 8)
        body = syms + strtab
        shoff = 64 + len(body) + (-(64 + len(body)) % 8)

        def shdr(kind, offset, size, link, entsize):
            return struct.pack('<IIQQQQIIQQ', 0, kind, 0, 0, offset, size, link, 0, 1, entsize)
        sections = [shdr(0, 0, 3 if count_in_first else 0, 0, 0), shdr(11, 64, len(syms), 2, 24),
                    shdr(3, 64 + len(syms), len(strtab), 0, 0)]
        ident = b'\x7fELF' + bytes([2, 1, 1]) + bytes(9)
        header = struct.pack('<16sHHIQQQIHHHHHH', ident, 3, 62, 1, 0, 0, shoff, 0, 64, 0, 0, 64,
                             0 if count_in_first else 3, 0)
        return header + body + bytes(shoff - 64 - len(body)) + b''.join(sections)
    func, obj, local = 0x12, 0x11, 0x02  # global function, global object, local function
    names = ['alpha', 'beta', 'gamma', 'delta', 'SQLDriverConnectW']
    symbols = [(0, func, 1), (1, obj, 1), (2, func, 0), (3, local, 1), (4, func, 1), (0, 0x1A, 1)]
    return {
        'plain.so': elf(names, symbols),
        'counted-in-first-section.so': elf(names, symbols, count_in_first=True),
        'name-past-its-table.so': elf(names, symbols, name_past_end=True),
        'shared-name.so': elf(['x' * 300], [(0, func, 1)] * 40),
    }


def listing_marks():
    comment = '<!-- Listing written by Ambrelon -->\r\n'
    bits = ''.join('\t' if (0x416D6272 >> bit) & 1 else ' ' for bit in range(31, -1, -1))
    blanks = bits + '\r\n'
    return {
        'page.html': ('<html><body>listing</body></html>\r\n' + comment).encode('ascii'),
        'page-utf16.html': ('\ufeff<html></html>\r\n' + comment).encode('utf-16-le'),
        'listing.txt': ('Name\tSize\r\na.txt\t1\r\n' + blanks).encode('ascii'),
        'listing-utf16.csv': ('Name;Size\r\n' + blanks).encode('utf-16-le'),
        'listing-quoted.csv': ('Name;Size\r\na.txt;1\r\n"' + bits + '"\r\n').encode('ascii'),
        'book.xlsx': b'PK\x05\x06' + bytes(16) + struct.pack('<H', 27) + b'Listing written by Ambrelon',
        'other.txt': b'a text of someone else\r\n \t \t\r\n',
    }


def own_names():
    return {
        'staged.txt': b'out.txt\n.out.txt-AbCdEf1234.txt',
        'no-extension.txt': b'README\n.README-AbCdEf1234',
        'long-extension.txt': b'x.' + b'e' * 20 + b'\n.x.' + b'e' * 20 + b'-AbCdEf1234',
        'long-name.txt': '\u00e9'.encode() * 140 + b'.csv\n.' + b'n' * 240 + b'-AbCdEf1234.csv',
        'temp-folder.txt': b'ambrelon-AbCdEf1234',
        'backup.txt': b'out.txt\n.out.txt-backup.txt',
    }


def xlsx_sheets():
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
                'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                'relationships"><sheets><sheet name="Listing" sheetId="1" r:id="rId1"/></sheets></workbook>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships"><Relationship Id="rId1" Type="worksheet" '
            'Target="worksheets/../worksheets/data.xml"/></Relationships>')
    strings = ('<sst><si><t>Name</t></si><si><r><t>rich </t></r><r><t>text_x000D_</t></r>'
               '<rPh><t>phonetic</t></rPh></si></sst>')
    styles = ('<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd hh:mm:ss.000;@"/>'
              '<numFmt numFmtId="165" formatCode="[$-409]dddd, mmmm d, yyyy h:mm AM/PM"/></numFmts>'
              '<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="14"/>'
              '<xf numFmtId="2"/></cellXfs></styleSheet>')
    sheet = ('<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c t="s"><v>1</v></c>'
             '<c r="C1" t="inlineStr"><is><t>inline</t></is></c></row>'
             '<row r="2"><c r="A2" s="1"><v>45000.5</v></c><c r="B2" s="2"><v>1.25</v></c>'
             '<c r="C2" s="3"><v>60</v></c><c r="D2" s="4"><v>3.5</v></c><c r="E2" t="b"><v>1</v></c>'
             '<c r="XFD2" t="str"><f>A1</f><v>formula</v></c></row><row><c><v>7</v></c></row>'
             '</sheetData></worksheet>')
    parts = [('xl/workbook.xml', workbook), ('xl/_rels/workbook.xml.rels', rels),
             ('xl/sharedStrings.xml', strings), ('xl/styles.xml', styles), ('xl/worksheets/data.xml', sheet)]
    plain = [('xl/workbook.xml', workbook.replace(' r:id="rId1"', '')),
             ('xl/worksheets/sheet1.xml', sheet.replace('t="s"', 't="n"'))]
    seeds = {'workbook-stored.xlsx': package(parts, zipfile.ZIP_STORED),
             'workbook-deflated.xlsx': package(parts, zipfile.ZIP_DEFLATED),
             'first-sheet.xlsx': package(plain, zipfile.ZIP_DEFLATED)}
    for path in sorted((ROOT / 'tests' / 'data' / 'documents').glob('*.xlsx')):
        seeds[path.name] = path.read_bytes()

    # Parts that declare a document type (entities cited, attributes declared), or show one only in the
    # encoding they declare, a sheet reached through a long relative path and one that claims far more
    # bytes than it holds: stored, so that mutations reach the XML and the path.
    def with_part(name, text, target=None):
        changed = [(n, t) for n, t in parts if n != name] + [(name, text)]
        if target:
            changed = [(n, t.replace('worksheets/../worksheets/data.xml', target)) for n, t in changed]
        return package(changed, zipfile.ZIP_STORED)

    entity = '<?xml version="1.0"?><!DOCTYPE %s [<!ENTITY e "' + 'x' * 40 + '">]>'
    seeds['sheet-entity.xlsx'] = with_part(
        'xl/worksheets/data.xml', entity % 'worksheet' + sheet.replace('<t>inline</t>', '<t>' + '&e;' * 50 + '</t>'))
    seeds['strings-entity.xlsx'] = with_part(
        'xl/sharedStrings.xml', entity % 'sst' + strings.replace('<t>Name</t>', '<t>' + '&e;' * 50 + '</t>'))
    seeds['attribute-declarations.xlsx'] = with_part(
        'xl/worksheets/data.xml',
        '<!DOCTYPE worksheet [' + ''.join('<!ATTLIST c a%d CDATA "x">' % i for i in range(50)) + ']>' + sheet)
    seeds['declared-utf7.xlsx'] = with_part(
        'xl/worksheets/data.xml', '<?xml version="1.0" encoding="UTF-7"?>+ADw-!DOCTYPE worksheet>' + sheet)
    seeds['utf16-sheet.xlsx'] = with_part(
        'xl/worksheets/data.xml', ('<?xml version="1.0" encoding="UTF-16"?><!-- c -->' + sheet).encode('utf-16'))
    seeds['relative-path.xlsx'] = with_part('xl/worksheets/data.xml', sheet,
                                            'worksheets/' + 'a/../' * 2000 + 'data.xml')
    claimed = bytearray(package(parts, zipfile.ZIP_STORED))
    name = b'xl/worksheets/data.xml'
    for sig, fixed, size_at in ((b'PK\x01\x02', 46, 24), (b'PK\x03\x04', 30, 22)):
        i = claimed.find(sig)
        while i >= 0:
            if claimed[i + fixed:i + fixed + len(name)] == name:
                struct.pack_into('<I', claimed, i + size_at, 500000000)
            i = claimed.find(sig, i + 4)
    seeds['claimed-size.xlsx'] = bytes(claimed)

    # Shapes that cost the XML reader more than their size, deflated: a document type inside the root, an
    # entity cited through UTF-7, many attributes on one element, nesting that declares a namespace at each
    # level, a sheet of blanks and one of empty cells.
    def deflated(name, text):
        changed = [(n, t) for n, t in parts if n != name] + [(name, text)]
        return package(changed, zipfile.ZIP_DEFLATED)

    data = 'xl/worksheets/data.xml'
    seeds['doctype-in-root.xlsx'] = deflated(
        data, '<worksheet><!DOCTYPE x [<!ENTITY e "' + 'X' * 4000 + '">]><a>' + '&e;' * 2000 + '</a></worksheet>')
    seeds['utf7-entity.xlsx'] = deflated(
        data, '<?xml version="1.0" encoding="UTF-7"?><worksheet>+ADw-!DOCTYPE x +AFs-+ADw-!ENTITY e +ACI-' +
        'X' * 4000 + '+ACIAPgBd-+AD4-+ADw-a+AD4-' + '+ACY-e+ADs-' * 2000 + '+ADw-/a+AD4-</worksheet>')
    seeds['attributes.xlsx'] = deflated(
        data, sheet.replace('<worksheet>', '<worksheet' + ''.join(' a%d="1"' % i for i in range(5000)) + '>'))
    seeds['namespace-nesting.xlsx'] = deflated(
        data, ''.join('<a xmlns:p%d="u">' % i for i in range(5000)) + '</a>' * 5000)
    seeds['blanks.xlsx'] = deflated(data, sheet.replace('<sheetData>', '<sheetData>' + ' ' * (4 << 20)))
    seeds['empty-cells.xlsx'] = deflated(data, sheet.replace('<sheetData>', '<sheetData><row>' + '<c/>' * 1500000
                                                             + '</row>'))
    seeds['past-last-row.xlsx'] = deflated(data, sheet.replace('</sheetData>', '<row r="1048577"><c><v>1</v></c>'
                                                               '</row>' + '<row><c/></row>' * 100000 +
                                                               '</sheetData>'))
    return seeds


def xlsx_prologs():
    # Each input: a part, read as the preview reads it (in the part stream's pieces).
    sheet = '<worksheet><sheetData/></worksheet>'
    rest = '<!DOCTYPE worksheet [<!ENTITY e "x">]>' + sheet
    parts = {
        'plain.xml': b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n' + sheet.encode(),
        'bom-comment-pi.xml': b'\xef\xbb\xbf<?xml version="1.0"?><!-- <!DOCTYPE --><?pi ?>' + sheet.encode(),
        'doctype.xml': b'<?xml version="1.0"?>' + rest.encode(),
        'doctype-in-root.xml': b'<r><!DOCTYPE x [<!ENTITY e "X">]><a>&e;</a></r>',
        'doctype-in-cdata.xml': b'<r><![CDATA[<!DOCTYPE x>]]><a b="<!DOCTYPE"/></r>',
        'utf16.xml': ('<?xml version="1.0" encoding="UTF-16"?>' + rest).encode('utf-16'),
        'utf16-no-bom.xml': ('<?xml version="1.0" encoding="UTF-16"?>' + sheet).encode('utf-16-le'),
        'utf32.xml': ('<?xml version="1.0" encoding="UTF-32"?>' + rest).encode('utf-32'),
        'utf16-declared-be.xml': ('<?xml version="1.0" encoding="UTF-16BE"?>'.encode('utf-16-le') +
                                  rest.encode('utf-16-be')),
        'utf7.xml': b'<?xml version="1.0" encoding="UTF-7"?>+ADw-!DOCTYPE worksheet>' + sheet.encode(),
        'utf7-in-root.xml': b'<?xml version="1.0" encoding="UTF-7"?><r>+ADw-!DOCTYPE x>+ADw-/r>',
        'two-encodings.xml': b'<?xml version="1.0" encoding="UTF-8" encoding="UTF-7"?>+ADw-!DOCTYPE x>' + sheet.encode(),
        'reference-in-encoding.xml': b'<?xml version="1.0" encoding="UTF&#45;7"?>+ADw-!DOCTYPE x>' + sheet.encode(),
        'hz.xml': b'<?xml version="1.0" encoding="HZ-GB-2312"?>' + rest.encode(),
        'scsu.xml': b'<?xml version="1.0" encoding="SCSU"?>' + rest.encode(),
        'ebcdic.xml': b'<?xml version="1.0" encoding="IBM037"?>' + rest.encode('cp037'),
        'iso2022.xml': b'<?xml version="1.0" encoding="ISO-2022-JP"?><!--\x1b$B-->\x1b(B-->' + rest.encode(),
        'latin1.xml': b'<?xml version="1.0" encoding="ISO-8859-1"?><!-- caf\xe9 -->' + sheet.encode(),
        'attributes.xml': ('<r' + ''.join(' a%d="1"' % i for i in range(100)) + '/>').encode(),
        'namespaces.xml': (''.join('<a xmlns:p%d="u">' % i for i in range(200)) + '</a>' * 200).encode(),
        'blanks.xml': b'<r>' + b' ' * 70000 + b'</r>',
        # A processing instruction or a comment that never ends: the reader looks for its end again in each
        # piece it is given.
        'unclosed-pi.xml': b'<?xml version="1.0"?><?pi' + b' ' * 50000,
        'unclosed-comment.xml': b'<?xml version="1.0"?><!--' + b' ' * 50000,
        'unclosed-comment-two-pieces.xml': b'<r><!--' + b' ' * 70000,
    }
    return parts


def xlsx_date_formats():
    codes = [(45000.75, 'yyyy-mm-dd hh:mm:ss'), (1.5, 'd/m/yy h:mm AM/PM'), (60.999999, 'mm:ss.000'),
             (45000.0, '[$-409]dddd, mmmm dd, yyyy;@'), (0.25, '[h]:mm'), (2958465.9, '"Day "d\\ mmm'),
             (-1.0, 'yyyy'), (float('nan'), 'hh:mm'), (1e300, 'mmmmm yy'), (45000.2, 'h "h" m "min"')]
    return {'code%d.bin' % k: struct.pack('<d', serial) + code.encode() for k, (serial, code) in enumerate(codes)}


def corpus_problem(corpora, targets):
    """What is wrong with the corpora of the targets: a target without seeds, or seeds for no target;
    None when nothing is."""
    missing = sorted(target for target in targets if not corpora.get(target))
    if missing:
        return 'no seeds for ' + ', '.join(missing)
    unknown = sorted(set(corpora) - set(targets))
    if unknown:
        return 'seeds for no target: ' + ', '.join(unknown)
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    output = pathlib.Path(sys.argv[1])
    corpora = {
        'package_readers_fuzz': packages(),
        'configuration_file_fuzz': configurations(),
        'selection_file_fuzz': selections(),
        'language_file_fuzz': languages(),
        'asf_reader_fuzz': asf(),
        'compound_file_fuzz': compound_files(),
        'flac_reader_fuzz': flac(),
        'flv_reader_fuzz': flv(),
        'html_head_fuzz': html_heads(),
        'image_reader_fuzz': images(),
        'matroska_reader_fuzz': matroska(),
        'mp3_reader_fuzz': mp3(),
        'mp4_reader_fuzz': mp4(),
        'mpeg_reader_fuzz': mpeg(),
        'mxf_reader_fuzz': mxf(),
        'pdf_reader_fuzz': pdfs(),
        'pe_version_fuzz': pe_versions(),
        'rar_reader_fuzz': rars(),
        'riff_reader_fuzz': riffs(),
        'xml_path_fuzz': xml_paths(),
        'zip_reader_fuzz': zips(),
        'connection_string_guard_fuzz': connection_strings(),
        'elf_symbols_fuzz': elf_symbols(),
        'listing_mark_fuzz': listing_marks(),
        'own_names_fuzz': own_names(),
        'xlsx_sheet_fuzz': xlsx_sheets(),
        'xlsx_date_format_fuzz': xlsx_date_formats(),
        'xlsx_part_prolog_fuzz': xlsx_prologs(),
        'aac_audio_config_fuzz': aac_configs(),
        'ebml_reader_fuzz': ebml_elements(),
        'id3_tag_fuzz': id3_tags(),
        'matroska_tags_fuzz': matroska_tags(),
        'zip_time_blocks_fuzz': zip_time_blocks(),
    }
    problem = corpus_problem(corpora, {path.stem for path in HERE.glob('*_fuzz.cpp')})
    if problem:
        sys.exit(problem)
    for target, seeds in corpora.items():
        folder = output / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == '__main__':
    main()
