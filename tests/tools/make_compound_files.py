#!/usr/bin/env python3
"""Writes small OLE compound files with summary property sets, for the document reader's tests.

usage: make_compound_files.py OUTDIR

Every file is built here from the structure's rules (header, FAT, mini FAT, mini stream, directory,
property set streams); the well-formed ones are checked by olefile and exiftool in the tests, the
damaged ones (names starting with "bad-") must be refused or read in part without harm.
"""
import os
import struct
import sys
import uuid

FMTID_SUMMARY = uuid.UUID('F29F85E0-4FF9-1068-AB91-08002B27B3D9')
FMTID_DOCSUMMARY = uuid.UUID('D5CDD502-2E9C-101B-9397-08002B2CF9AE')
FMTID_USER = uuid.UUID('D5CDD505-2E9C-101B-9397-08002B2CF9AE')

VT_I2, VT_I4, VT_BSTR, VT_LPSTR, VT_LPWSTR, VT_FILETIME = 2, 3, 8, 30, 31, 64
ENDOFCHAIN, FREESECT, FATSECT, DIFSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF


def pad4(b):
    return b + b'\0' * (-len(b) % 4)


def value_bytes(vt, value, codepage):
    head = struct.pack('<HH', vt, 0)
    if vt == VT_I2:
        return head + struct.pack('<h', value) + b'\0\0'
    if vt == VT_I4:
        return head + struct.pack('<i', value)
    if vt == VT_FILETIME:
        return head + struct.pack('<Q', value)
    if vt in (VT_LPSTR, VT_BSTR):
        if isinstance(value, bytes):
            data = value + b'\0'
        elif codepage == 1200:
            data = value.encode('utf-16-le') + b'\0\0'
        else:
            data = value.encode('cp%d' % codepage if codepage != 65001 and codepage != -535 else 'utf-8') + b'\0'
        return head + struct.pack('<I', len(data)) + pad4(data)
    if vt == VT_LPWSTR:
        data = value.encode('utf-16-le') + b'\0\0'
        return head + struct.pack('<I', len(data) // 2) + pad4(data)
    raise ValueError(vt)


def section(props, codepage):
    """props: list of (pid, vt, value); the code page (property 1) comes first when given."""
    items = []
    if codepage is not None:
        items.append((1, VT_I2, codepage))
    items += props
    body = b''
    pairs = b''
    offset = 8 + 8 * len(items)
    for pid, vt, value in items:
        data = value_bytes(vt, value, codepage if codepage is not None else 1252)
        pairs += struct.pack('<II', pid, offset + len(body))
        body += data
    return struct.pack('<II', 8 + len(pairs) + len(body), len(items)) + pairs + body


def property_set(sections):
    """sections: list of (fmtid, section bytes)."""
    header = struct.pack('<HHI', 0xFFFE, 0, 0x00020006) + b'\0' * 16 + struct.pack('<I', len(sections))
    offset = len(header) + 20 * len(sections)
    table = b''
    bodies = b''
    for fmtid, data in sections:
        table += fmtid.bytes_le + struct.pack('<I', offset + len(bodies))
        bodies += data
    return header + table + bodies


class Node:
    def __init__(self, name, data=None, children=None):
        self.name = name
        self.data = data          # bytes for a stream
        self.children = children  # list for a storage

    def is_stream(self):
        return self.data is not None


def name_key(name):
    return (len(name), name.upper())


def build_cfb(nodes, version=3, mini_cutoff=4096):
    ss = 512 if version == 3 else 4096
    entries = []  # flattened: (node, index)

    root = Node('Root Entry', children=nodes)
    order = []

    def flatten(node):
        order.append(node)
        if node.children is not None:
            for child in node.children:
                flatten(child)
    flatten(root)
    index = {id(n): i for i, n in enumerate(order)}

    # mini stream
    mini = b''
    mini_fat = []
    regular = []  # (node, data)
    start = {}
    for n in order:
        if n.is_stream():
            if len(n.data) < mini_cutoff:
                count = (len(n.data) + 63) // 64
                first = len(mini_fat)
                for k in range(count):
                    mini_fat.append(first + k + 1 if k + 1 < count else ENDOFCHAIN)
                start[id(n)] = first if count else ENDOFCHAIN
                mini += n.data + b'\0' * (count * 64 - len(n.data))
            else:
                regular.append(n)

    def sectors(nbytes):
        return (nbytes + ss - 1) // ss

    dir_bytes = 128 * len(order)
    dir_sectors = sectors(dir_bytes)
    minifat_sectors = sectors(4 * len(mini_fat))
    mini_sectors = sectors(len(mini))
    reg_sectors = sum(sectors(len(n.data)) for n in regular)
    data_sectors = dir_sectors + minifat_sectors + mini_sectors + reg_sectors
    fat_sectors = 1
    while fat_sectors * (ss // 4) < data_sectors + fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = []
    body = b''
    # FAT sectors first
    fat_ids = list(range(fat_sectors))
    fat += [FATSECT] * fat_sectors
    body += b'\0' * (ss * fat_sectors)  # filled at the end

    def place(data, count):
        first = len(fat)
        for k in range(count):
            fat.append(first + k + 1 if k + 1 < count else ENDOFCHAIN)
        return first, data + b'\0' * (count * ss - len(data))

    # directory (entries written later, sizes known now)
    dir_first = len(fat)
    for k in range(dir_sectors):
        fat.append(dir_first + k + 1 if k + 1 < dir_sectors else ENDOFCHAIN)
    dir_offset = len(body)
    body += b'\0' * (dir_sectors * ss)
    minifat_first = ENDOFCHAIN
    if minifat_sectors:
        minifat_first, data = place(b''.join(struct.pack('<I', x) for x in mini_fat), minifat_sectors)
        body += data
    mini_first = ENDOFCHAIN
    if mini_sectors:
        mini_first, data = place(mini, mini_sectors)
        body += data
    for n in regular:
        first, data = place(n.data, sectors(len(n.data)))
        start[id(n)] = first
        body += data
    fat += [FREESECT] * (fat_sectors * (ss // 4) - len(fat))
    fat_bytes = b''.join(struct.pack('<I', x) for x in fat)
    body = fat_bytes + body[len(fat_bytes):]

    # directory entries: each storage's children as a binary tree chained through right siblings
    def entry(n):
        name = n.name.encode('utf-16-le') + b'\0\0'
        left = right = child = NOSTREAM
        if n.children:
            kids = sorted(n.children, key=lambda c: name_key(c.name))
            child = index[id(kids[0])]
        obj = 5 if n is root else (2 if n.is_stream() else 1)
        if n is root:
            first, size = mini_first, len(mini)
        elif n.is_stream():
            first, size = start[id(n)], len(n.data)
        else:
            first, size = 0, 0
        return (name.ljust(64, b'\0') + struct.pack('<HBB', len(name), obj, 1) +
                struct.pack('<III', left, right, child) + b'\0' * 16 + struct.pack('<I', 0) +
                b'\0' * 16 + struct.pack('<IQ', first, size))

    raw = [bytearray(entry(n)) for n in order]
    for n in order:
        if n.children:
            kids = sorted(n.children, key=lambda c: name_key(c.name))
            for a, b in zip(kids, kids[1:]):
                struct.pack_into('<I', raw[index[id(a)]], 72, index[id(b)])
    dir_data = b''.join(raw)
    dir_data += b''.join((b'\0' * 64 + struct.pack('<HBB', 0, 0, 0) + struct.pack('<III', NOSTREAM, NOSTREAM,
                          NOSTREAM) + b'\0' * 44) for _ in range(dir_sectors * ss // 128 - len(order)))
    body = body[:dir_offset] + dir_data + body[dir_offset + len(dir_data):]

    header = bytearray(512)
    header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    struct.pack_into('<HHHHH', header, 24, 0x3E, version, 0xFFFE, 9 if version == 3 else 12, 6)
    struct.pack_into('<I', header, 40, dir_sectors if version == 4 else 0)
    struct.pack_into('<IIIIIIII', header, 44, fat_sectors, dir_first, 0, mini_cutoff, minifat_first,
                     minifat_sectors, ENDOFCHAIN, 0)
    for k in range(109):
        struct.pack_into('<I', header, 76 + 4 * k, fat_ids[k] if k < len(fat_ids) else FREESECT)
    head = bytes(header) + b'\0' * (ss - 512)
    return bytearray(head + body)


def filetime(y, mo, d, h=0, mi=0, s=0):
    import calendar
    return (calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0)) + 11644473600) * 10000000


FULL_SUMMARY = [
    (2, VT_LPSTR, 'Quarterly report'), (3, VT_LPSTR, 'Finance'), (4, VT_LPSTR, 'Ann Author'),
    (5, VT_LPSTR, 'money; plans'), (6, VT_LPSTR, 'First draft'), (7, VT_LPSTR, 'Normal.dotm'),
    (8, VT_LPSTR, 'Bob Editor'), (9, VT_LPSTR, '7'), (10, VT_FILETIME, 36000000000),
    (11, VT_FILETIME, filetime(2021, 3, 4, 5, 6, 7)), (12, VT_FILETIME, filetime(2020, 1, 2, 3, 4, 5)),
    (13, VT_FILETIME, filetime(2022, 6, 7, 8, 9, 10)), (14, VT_I4, 12), (15, VT_I4, 3456),
    (16, VT_I4, 20000), (18, VT_LPSTR, 'Generator Writer'), (19, VT_I4, 2),
]
FULL_DOCSUMMARY = [(2, VT_LPSTR, 'Reports'), (14, VT_LPSTR, 'Carla Manager'), (15, VT_LPSTR, 'Example Ltd')]


def summary_stream(props, codepage=1252):
    return property_set([(FMTID_SUMMARY, section(props, codepage))])


def docsummary_stream(props, codepage=1252):
    return property_set([(FMTID_DOCSUMMARY, section(props, codepage)), (FMTID_USER, section([], codepage))])


SI = '\x05SummaryInformation'
DSI = '\x05DocumentSummaryInformation'


def files():
    out = {}
    full = [Node(SI, summary_stream(FULL_SUMMARY)), Node(DSI, docsummary_stream(FULL_DOCSUMMARY)),
            Node('WordDocument', b'\x11' * 5000)]
    out['full.doc'] = build_cfb(full)
    out['full-v4.doc'] = build_cfb(full, version=4)
    # every stream in regular sectors (the mini stream is not used)
    out['regular.doc'] = build_cfb(full, mini_cutoff=0) if False else build_cfb(
        [Node(SI, summary_stream(FULL_SUMMARY) + b'\0' * 4200), Node(DSI, docsummary_stream(FULL_DOCSUMMARY))])
    out['trim.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, '  Report  '), (3, VT_LPWSTR, '  Report  ')])),
        Node(DSI, docsummary_stream([]))])
    out['no-docsummary.doc'] = build_cfb([Node(SI, summary_stream([(2, VT_LPSTR, 'Only summary'),
                                                                  (10, VT_FILETIME, 36000000000)]))])
    out['utf8-negative.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, 'Grüße – ok'), (4, VT_LPSTR, 'Zoë')], codepage=-535)),
        Node(DSI, docsummary_stream([], codepage=-535))])
    out['cp1251.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, 'Отчёт за год'), (4, VT_LPSTR, 'Иван')], codepage=1251)),
        Node(DSI, docsummary_stream([(15, VT_LPSTR, 'Ромашка')], codepage=1251))])
    out['cp1200.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, ' Wide ANSI ')], codepage=1200)), Node(DSI, docsummary_stream([]))])
    out['unknown-codepage.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, b'caf\xe9'), (4, VT_LPSTR, b'\xc3\xa9t\xc3\xa9')], codepage=12345)),
        Node(DSI, docsummary_stream([]))])
    # a UTF-8 code page whose bytes are not UTF-8: replacement characters, and the fields after it still read
    out['bad-bytes.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, b'ab\xff\xfecd'), (4, VT_LPSTR, 'Later field')], codepage=-535)),
        Node(DSI, docsummary_stream([]))])
    out['no-title.doc'] = build_cfb([Node(SI, summary_stream([(4, VT_LPSTR, 'Someone')])),
                                     Node(DSI, docsummary_stream([]))])
    # an embedded object's own summary lies in a storage below the root: it is not the document's
    out['embedded.doc'] = build_cfb([
        Node('ObjectPool', children=[Node('_1234', children=[
            Node(SI, summary_stream([(2, VT_LPSTR, 'Embedded chart')]))])]),
        Node(SI, summary_stream([(2, VT_LPSTR, 'Outer document')])), Node(DSI, docsummary_stream([]))])
    out['embedded-only.doc'] = build_cfb([
        Node('ObjectPool', children=[Node(SI, summary_stream([(2, VT_LPSTR, 'Embedded chart')]))])])

    # a summary stream beyond the reader's 1 MiB bound: what lies past it is not reached
    out['big-stream.doc'] = build_cfb([
        Node(SI, summary_stream([(2, VT_LPSTR, 'Before the bound'), (3, VT_LPSTR, 'x' * (1200 * 1024)),
                                 (6, VT_LPSTR, 'After the bound')])),
        Node(DSI, docsummary_stream([]))])

    # damaged files
    base = bytes(out['full.doc'])

    def variant(mutate):
        data = bytearray(base)
        mutate(data)
        return data
    fat0 = 512  # the FAT is sector 0
    dir_first = struct.unpack_from('<I', base, 48)[0]
    dir_at = 512 * (dir_first + 1)

    def fat_loop(d):
        # the directory chain points back at itself
        struct.pack_into('<I', d, fat0 + 4 * dir_first, dir_first)
    out['bad-fat-loop.doc'] = variant(fat_loop)

    def fat_out(d):
        struct.pack_into('<I', d, fat0 + 4 * dir_first, 0x7FFFFFF0)
    out['bad-sector-range.doc'] = variant(fat_out)

    def dir_cycle(d):
        # every stream's right sibling leads back to the first child
        child = struct.unpack_from('<I', d, dir_at + 76)[0]
        for k in range(1, 4):
            struct.pack_into('<I', d, dir_at + 128 * k + 72, child)
            struct.pack_into('<I', d, dir_at + 128 * k + 68, k)
    out['bad-dir-cycle.doc'] = variant(dir_cycle)

    def huge_stream(d):
        for k in range(1, 4):
            struct.pack_into('<Q', d, dir_at + 128 * k + 120, 0xFFFFFFF0)
    out['bad-stream-size.doc'] = variant(huge_stream)

    def minifat_loop(d):
        minifat_first = struct.unpack_from('<I', d, 60)[0]
        at = 512 * (minifat_first + 1)
        struct.pack_into('<I', d, at, 0)  # mini sector 0 points to itself
    out['bad-minifat-loop.doc'] = variant(minifat_loop)

    def difat_loop(d):
        # more FAT sectors than the header lists; the DIFAT sector that lists the rest names itself as next
        first_pad = len(d) // 512 - 1
        d.extend(b'\0' * (512 * 260))
        struct.pack_into('<I', d, 44, 240)
        struct.pack_into('<I', d, 68, first_pad)
        struct.pack_into('<I', d, 72, 5)
        for k in range(1, 109):
            struct.pack_into('<I', d, 76 + 4 * k, 0)
        struct.pack_into('<I', d, 512 * (first_pad + 1) + 508, first_pad)
    out['bad-difat-loop.doc'] = variant(difat_loop)

    # property set damage: counts, offsets and lengths outside the section
    def props(mutator):
        si = bytearray(summary_stream(FULL_SUMMARY))
        mutator(si)
        return build_cfb([Node(SI, bytes(si)), Node(DSI, docsummary_stream(FULL_DOCSUMMARY))])
    sect = 48  # the section starts after the header and one format id entry
    out['bad-prop-count.doc'] = props(lambda s: struct.pack_into('<I', s, sect + 4, 0x7FFFFFFF))
    out['bad-prop-offset.doc'] = props(lambda s: struct.pack_into('<I', s, sect + 8 + 8 * 1 + 4, 0x7FFFFFF0))
    out['bad-section-offset.doc'] = props(lambda s: struct.pack_into('<I', s, 44, 0xFFFFFF00))

    def long_string(s):
        # the title's length runs past the section
        pid_offset = struct.unpack_from('<I', s, sect + 8 + 8 * 1 + 4)[0]
        struct.pack_into('<I', s, sect + pid_offset + 4, 0x7FFFFFFF)
    out['bad-string-length.doc'] = props(long_string)
    out['bad-truncated.doc'] = bytearray(base[:1536])
    return out


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, data in files().items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(bytes(data))


if __name__ == '__main__':
    main()
