#!/usr/bin/env python3
"""Writes one large PDF fixture: make_pdf_load_fixtures.py KIND PATH [COUNT].

Kinds:
  shared_objstm  ten cross-reference stream sections naming COUNT (default 11,000) object-stream numbers
                 that all lie at the offset of one object stream of about 16 KB; the information
                 dictionary refers to one object in each, and only the stream's own number holds its title
  many_objstm    information values referring to one object in each of COUNT (default 36,864) small
                 object streams
  alternating_objstm
                 information values referring in turn to COUNT (default 1,000) strings in each of two object
                 streams of 3 MB
  big_table      one cross-reference table of COUNT (default 12,000,000) entries
  reverse_refs   an information dictionary of COUNT (default 200,000) references to distinct string
                 objects, listed from the last object in the file to the first
  catalog_no_pages
                 a catalog without /Pages holding an array of COUNT (default 7,300) numbers, then a chain of
                 COUNT small cross-reference sections; the oldest names the information dictionary
  catalog_xmp_no_pages
                 a catalog without /Pages naming an XMP packet of about 16 KB, then a chain of COUNT (default
                 50,000) small cross-reference sections; the newest lists the catalog and the packet, the
                 oldest the information dictionary
  section_chain  a chain of COUNT (default 200,000) small cross-reference sections after the catalog, whose
                 page tree and information dictionary only the oldest section lists
  section_zigzag a chain of COUNT (default 200,000) small sections laid alternately in the first and the
                 second half of the file
  ordinary       a file of about COUNT bytes (default 1 MB) in one section: catalog, information
                 dictionary and a tree of pages, each with a content stream of about 4 KB
"""
import sys
import zlib

HEADER = b'%PDF-1.5\n%\xe2\xe3\xcf\xd3\n'
CATALOG = b'<< /Type /Catalog /Pages 2 0 R >>'
PAGES = b'<< /Type /Pages /Kids [] /Count 1 >>'


def obj(number, body):
    return b'%d 0 obj\n' % number + body + b'\nendobj\n'


def object_stream(number, members, padding=0):
    """An object stream holding members [(number, body)], then padding blanks."""
    header = b''
    body = b''
    for member, text in members:
        header += b'%d %d ' % (member, len(body))
        body += text + b' '
    payload = zlib.compress(header + body + b' ' * padding, 9)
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


def alternating_objstm(count):
    # Two object streams of 3 MB each (more than half the cache's budget, so that one drops the other),
    # each holding count strings; the information values refer to them in turn.
    data = bytearray(HEADER)
    offsets = {1: len(data)}
    data += obj(1, CATALOG)
    offsets[2] = len(data)
    data += obj(2, PAGES)
    entries = []
    for stream in (7, 8):
        members = [(10 + 2 * i + stream - 7, b'(Value %d in %d)' % (i, stream)) for i in range(count)]
        offsets[stream] = len(data)
        data += object_stream(stream, members, padding=3 << 20)
        entries += [(member, 2, stream, i) for i, (member, _) in enumerate(members)]
    offsets[3] = len(data)
    data += obj(3, b'<<' + b''.join(b' /Title %d 0 R' % (10 + i) for i in range(2 * count)) + b' >>')
    entries += [(n, 1, offset, 0) for n, offset in offsets.items()]
    here = len(data)
    entries.append((9, 1, here, 0))
    data += xref_stream(9, entries, b' /Root 1 0 R /Info 3 0 R')
    data += b'startxref\n%d\n%%%%EOF\n' % here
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


def first_objects(title, catalog=CATALOG, pages=PAGES):
    """The header and objects 1 to 3: catalog, page tree (none when pages is None) and an information
    dictionary of title; their offsets."""
    data = bytearray(HEADER)
    offsets = {}
    for number, body in ((1, catalog), (2, pages), (3, b'<< /Title (%s) >>' % title)):
        if body is None:
            continue
        offsets[number] = len(data)
        data += obj(number, body)
    return data, offsets


def chain(data, count, first_entries, last_entries, trailer):
    """Appends count cross-reference tables after data, each /Prev to the one before: the oldest lists
    first_entries, the newest last_entries ({number: offset}) and the trailer entries, the others nothing."""
    prev = None
    for s in range(count):
        entries = first_entries if s == 0 else last_entries if s == count - 1 else {}
        here = len(data)
        data += b'xref\n'
        for n in sorted(entries):
            data += b'%d 1\n%010d 00000 n \n' % (n, entries[n])
        data += (b'trailer\n<<' + (trailer if s == count - 1 else b'') +
                 (b' /Prev %d' % prev if prev is not None else b'') + b' >>\n')
        prev = here
    data += b'startxref\n%d\n%%%%EOF\n' % prev
    return data


def catalog_no_pages(count):
    filler = b' '.join(b'%d' % (i % 10) for i in range(count))
    data, offsets = first_objects(b'Catalog without pages', b'<< /Type /Catalog /Filler [%s] >>' % filler, None)
    return chain(data, count, {3: offsets[3]}, {1: offsets[1]}, b' /Size 4 /Root 1 0 R /Info 3 0 R')


def xmp_packet(title, filler):
    """An XMP packet of title, two creators and a description of filler bytes."""
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">%s</rdf:li></rdf:Alt></dc:title>'
            b'<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>'
            b'<dc:description><rdf:Alt><rdf:li xml:lang="x-default">%s</rdf:li></rdf:Alt></dc:description>'
            b'</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>' % (title, filler))


def catalog_xmp_no_pages(count):
    # A description of escapes and line ends to unescape, to 16,000 bytes of packet (a metadata stream is
    # read up to 16,383).
    title = b'XMP title of a catalog without pages'
    filler = b''.join(b'line \\(%d\\)\\n' % i for i in range(2000))
    packet = xmp_packet(title, filler)
    packet = xmp_packet(title, filler[:len(filler) - (len(packet) - 16000)])
    data, offsets = first_objects(b'Info title', b'<< /Type /Catalog /Metadata 4 0 R >>', None)
    offsets[4] = len(data)
    data += (b'4 0 obj\n<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n' % len(packet) + packet +
             b'\nendstream\nendobj\n')
    return chain(data, count, {3: offsets[3]}, {1: offsets[1], 4: offsets[4]}, b' /Size 5 /Root 1 0 R /Info 3 0 R')


def section_chain(count):
    data, offsets = first_objects(b'End of a long chain')
    return chain(data, count, {2: offsets[2], 3: offsets[3]}, {1: offsets[1]}, b' /Size 4 /Root 1 0 R /Info 3 0 R')


def section_zigzag(count):
    data, offsets = first_objects(b'Zigzag')
    # Section i of the chain (0 the oldest) lies in the first half when even, in the second when odd,
    # each half in the chain's order; the newest, after them, lists the objects.
    size = len(b'xref\ntrailer\n<< /Prev 0000000000 >>\n')
    halves = (len(data), len(data) + (count + 1) // 2 * size)

    def at(i):
        return halves[i % 2] + i // 2 * size

    body = bytearray(b' ' * (count * size))
    for i in range(count):
        text = b'xref\ntrailer\n<< /Prev %010d >>\n' % at(i - 1) if i else b'xref\ntrailer\n<< >>\n'
        body[at(i) - halves[0]:at(i) - halves[0] + len(text)] = text
    data += body
    newest = len(data)
    data += b'xref\n1 3\n' + b''.join(b'%010d 00000 n \n' % offsets[n] for n in (1, 2, 3))
    data += b'trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R /Prev %d >>\n' % at(count - 1)
    data += b'startxref\n%d\n%%%%EOF\n' % newest
    return data


def ordinary(size):
    # Pages of about 4 KB of text each, one table of every object.
    line = b'BT /F1 12 Tf 72 720 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n'
    body = bytearray()
    offsets = {}
    number = 4
    while True:
        room = size - len(HEADER) - len(body) - 20 * (number + 2) - 400
        if room < 200 and number > 4:
            break
        content = (line * (4000 // len(line) + 1))[:max(0, min(4000, room - 150))]
        offsets[number] = len(body)
        body += obj(number, b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>' %
                    (number + 1))
        offsets[number + 1] = len(body)
        body += b'%d 0 obj\n<< /Length %d >>\nstream\n' % (number + 1, len(content)) + content
        body += b'\nendstream\nendobj\n'
        number += 2
    pages = range(4, number, 2)
    data, first = first_objects(b'An ordinary file', pages=b'<< /Type /Pages /Kids [%s] /Count %d >>' %
                                (b' '.join(b'%d 0 R' % n for n in pages), len(pages)))
    offsets.update(first)
    for n in range(4, number):
        offsets[n] += len(data)
    data += body
    table = len(data)
    data += b'xref\n0 %d\n0000000000 65535 f \n' % number
    data += b''.join(b'%010d 00000 n \n' % offsets[n] for n in range(1, number))
    data += b'trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (number, table)
    return data


KINDS = {'shared_objstm': (shared_objstm, 11000), 'many_objstm': (many_objstm, 36864),
         'alternating_objstm': (alternating_objstm, 1000),
         'big_table': (big_table, 12000000), 'reverse_refs': (reverse_refs, 200000),
         'catalog_no_pages': (catalog_no_pages, 7300),
         'catalog_xmp_no_pages': (catalog_xmp_no_pages, 50000), 'section_chain': (section_chain, 200000),
         'section_zigzag': (section_zigzag, 200000),
         'ordinary': (ordinary, 1000000)}

if __name__ == '__main__':
    make, default = KINDS[sys.argv[1]]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else default
    with open(sys.argv[2], 'wb') as f:
        f.write(make(count))
