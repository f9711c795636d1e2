#!/usr/bin/env python3
"""Writes one large PDF fixture: make_pdf_load_fixtures.py KIND PATH [COUNT].

Kinds:
  shared_objstm  ten cross-reference stream sections naming COUNT (default 11,000) object-stream numbers
                 that all lie at the offset of one object stream of about 16 KB; the information
                 dictionary refers to one object in each, and only the stream's own number holds its title
  many_objstm    information values referring to one object in each of COUNT (default 36,864) small
                 object streams
  big_table      one cross-reference table of COUNT (default 12,000,000) entries
  reverse_refs   an information dictionary of COUNT (default 200,000) references to distinct string
                 objects, listed from the last object in the file to the first
"""
import sys
import zlib

HEADER = b'%PDF-1.5\n%\xe2\xe3\xcf\xd3\n'
CATALOG = b'<< /Type /Catalog /Pages 2 0 R >>'
PAGES = b'<< /Type /Pages /Kids [] /Count 1 >>'


def obj(number, body):
    return b'%d 0 obj\n' % number + body + b'\nendobj\n'


def object_stream(number, members):
    """An object stream holding members [(number, body)]."""
    header = b''
    body = b''
    for member, text in members:
        header += b'%d %d ' % (member, len(body))
        body += text + b' '
    payload = zlib.compress(header + body, 9)
    return (b'%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n'
            % (number, len(members), len(header), len(payload)) + payload + b'\nendstream\nendobj\n')


def xref_stream(number, entries, trailer, width=4, third=2):
    """A cross-reference stream object of entries [(object number, type, field 2, field 3)], one subsection
    per run of consecutive numbers; fields of 1, width and third bytes."""
    entries = sorted(entries)
    index = []
    rows = bytearray()
    for n, kind, value, extra in entries:
        if index and index[-2] + index[-1] == n:
            index[-1] += 1
        else:
            index += [n, 1]
        rows += bytes([kind]) + value.to_bytes(width, 'big') + extra.to_bytes(third, 'big')
    assert len(rows) <= 16384, len(rows)
    payload = zlib.compress(bytes(rows), 9)
    size = max(n for n, _, _, _ in entries) + 1
    return (b'%d 0 obj\n<< /Type /XRef /Size %d /W [1 %d %d] /Index [%s]%s /Filter /FlateDecode /Length %d >>\n'
            b'stream\n' % (number, size, width, third, b' '.join(b'%d' % i for i in index), trailer, len(payload)) +
            payload + b'\nendstream\nendobj\n')


def shared_objstm(count):
    # Object 7 is the one real object stream: the string object 8, padded to about 16 KB of data.
    data = bytearray(HEADER)
    offsets = {1: len(data)}
    data += obj(1, CATALOG)
    offsets[2] = len(data)
    data += obj(2, PAGES)
    filler = [(10 + i, b'(%s)' % (b'f' * 60)) for i in range(200)]
    offsets[7] = len(data)
    data += object_stream(7, [(8, b'(Title in the shared stream)')] + filler)
    # Object 100000 + i lies, by the cross-reference data, in stream 200000 + i, whose offset is that of
    # stream 7; the last reference, to object 8, names stream 7 by its own number.
    refs = [100000 + i for i in range(count)] + [8]
    offsets[3] = len(data)
    data += obj(3, b'<<' + b''.join(b' /Title %d 0 R' % n for n in refs) + b' >>')
    entries = [(100000 + i, 2, 200000 + i, 0) for i in range(count)]
    entries += [(200000 + i, 1, offsets[7], 0) for i in range(count)]
    entries.append((8, 2, 7, 0))
    # The first (oldest) section also holds the objects written above.
    sections = 10
    chunk = (len(entries) + sections - 1) // sections
    groups = [entries[i:i + chunk] for i in range(0, len(entries), chunk)]
    groups[0] = groups[0] + [(n, 1, offsets[n], 0) for n in (1, 2, 3, 7)]
    prev = None
    for s, group in enumerate(groups):
        number = 300000 + s
        here = len(data)
        group = group + [(number, 1, here, 0)]
        trailer = b' /Root 1 0 R /Info 3 0 R' + (b' /Prev %d' % prev if prev is not None else b'')
        data += xref_stream(number, group, trailer)
        prev = here
    data += b'startxref\n%d\n%%%%EOF\n' % prev
    return data


def many_objstm(count):
    data = bytearray(HEADER)
    offsets = {1: len(data)}
    data += obj(1, CATALOG)
    offsets[2] = len(data)
    data += obj(2, PAGES)
    # Stream 200000 + i holds the string object 100000 + i.
    for i in range(count):
        offsets[200000 + i] = len(data)
        data += object_stream(200000 + i, [(100000 + i, b'(Value %d)' % i)])
    keys = [b'Title', b'Author', b'Subject', b'Keywords', b'Creator', b'Company']
    offsets[3] = len(data)
    data += obj(3, b'<<' + b''.join(b' /%s %d 0 R' % (keys[i % len(keys)], 100000 + i) for i in range(count)) +
                b' >>')
    # The oldest section: a table of every object in the file.
    table = len(data)
    data += b'xref\n0 1\n0000000000 65535 f \n'
    for n in sorted(offsets):
        data += b'%d 1\n%010d 00000 n \n' % (n, offsets[n])
    data += b'trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\n' % (max(offsets) + 1)
    # Newer sections: cross-reference streams of the compressed objects (each the first in its stream, so
    # entries of four bytes), as many as their size needs: nine for the default count.
    entries = [(100000 + i, 2, 200000 + i, 0) for i in range(count)]
    per = 16384 // 4
    prev = table
    for s in range(0, len(entries), per):
        number = 300000 + s // per
        here = len(data)
        group = entries[s:s + per]
        data += xref_stream(number, group, b' /Root 1 0 R /Info 3 0 R /Prev %d' % prev, width=3, third=0)
        prev = here
    data += b'startxref\n%d\n%%%%EOF\n' % prev
    return data


def big_table(count):
    data = bytearray(HEADER)
    catalog = len(data)
    data += obj(1, CATALOG)
    pages = len(data)
    data += obj(2, PAGES)
    info = len(data)
    data += obj(3, b'<< /Title (After a large table) >>')
    table = len(data)
    out = [bytes(data), b'xref\n0 %d\n0000000000 65535 f \n' % count]
    out.append(b'%010d 00000 n \n%010d 00000 n \n%010d 00000 n \n' % (catalog, pages, info))
    out.append(b'%010d 00000 n \n' % catalog * (count - 4))
    out.append(b'trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (count, table))
    return b''.join(out)


def reverse_refs(count):
    data = bytearray(HEADER)
    offsets = {1: len(data)}
    data += obj(1, CATALOG)
    offsets[2] = len(data)
    data += obj(2, PAGES)
    # Object 10 + i holds "Title i"; the longest, and so the one kept, is the last in the file.
    for i in range(count):
        offsets[10 + i] = len(data)
        data += obj(10 + i, b'(Title %d)' % i)
    offsets[3] = len(data)
    data += obj(3, b'<<' + b''.join(b' /Title %d 0 R' % (10 + i) for i in reversed(range(count))) + b' >>')
    table = len(data)
    data += b'xref\n0 1\n0000000000 65535 f \n1 3\n'
    data += b''.join(b'%010d 00000 n \n' % offsets[n] for n in (1, 2, 3))
    data += b'10 %d\n' % count
    data += b''.join(b'%010d 00000 n \n' % offsets[10 + i] for i in range(count))
    data += b'trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (count + 10, table)
    return data


KINDS = {'shared_objstm': (shared_objstm, 11000), 'many_objstm': (many_objstm, 36864),
         'big_table': (big_table, 12000000), 'reverse_refs': (reverse_refs, 200000)}

if __name__ == '__main__':
    make, default = KINDS[sys.argv[1]]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else default
    with open(sys.argv[2], 'wb') as f:
        f.write(make(count))
