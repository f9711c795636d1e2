#!/usr/bin/env python3
"""Writes the hand-made PDF fixtures into the folder given as the only argument."""
import os
import sys
import zlib


class Pdf:
    """A PDF built section by section: a base file, then incremental updates."""

    def __init__(self, version=b'1.4'):
        self.data = bytearray(b'%PDF-' + version + b'\n%\xe2\xe3\xcf\xd3\n')
        self.last_xref = None

    def add_object(self, number, body):
        offset = len(self.data)
        self.data += b'%d 0 obj\n' % number + body + b'\nendobj\n'
        return offset

    def add_stream(self, number, dictionary, payload):
        offset = len(self.data)
        self.data += (b'%d 0 obj\n<<' % number + dictionary + b' /Length %d>>\nstream\n' % len(payload) +
                      payload + b'\nendstream\nendobj\n')
        return offset

    def add_object_stream(self, number, members):
        """A Flate object stream of members [(number, body)]."""
        header = b''
        body = b''
        for member, text in members:
            header += b'%d %d ' % (member, len(body))
            body += text + b' '
        return self.add_stream(number, b' /Type /ObjStm /N %d /First %d /Filter /FlateDecode' %
                               (len(members), len(header)), zlib.compress(header + body))

    def section(self, objects, trailer, streams=(), prev=None):
        """Appends objects {number: body} (and (number, dict, payload) streams), then a table and trailer."""
        offsets = {}
        for number, body in objects.items():
            offsets[number] = self.add_object(number, body)
        for number, dictionary, payload in streams:
            offsets[number] = self.add_stream(number, dictionary, payload)
        xref = len(self.data)
        self.data += b'xref\n'
        if self.last_xref is None:
            self.data += b'0 1\n0000000000 65535 f \n'
        for number in sorted(offsets):
            self.data += b'%d 1\n%010d 00000 n \n' % (number, offsets[number])
        if self.last_xref is not None:
            trailer += b' /Prev %d' % self.last_xref
        self.data += b'trailer\n<<' + trailer + b'>>\nstartxref\n%d\n%%%%EOF\n' % xref
        self.last_xref = xref
        return offsets

    def write(self, path):
        with open(path, 'wb') as f:
            f.write(self.data)


CATALOG = b'<< /Type /Catalog /Pages 2 0 R >>'


def pages(count):
    return b'<< /Type /Pages /Kids [] /Count %d >>' % count


def simple(info, count=1, catalog=CATALOG, extra_objects=None, trailer_extra=b''):
    pdf = Pdf()
    objects = {1: catalog, 2: pages(count), 3: info}
    objects.update(extra_objects or {})
    pdf.section(objects, b' /Size %d /Root 1 0 R /Info 3 0 R' % (max(objects) + 1) + trailer_extra)
    return pdf


def xmp_packet(description):
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" '
            b'xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/" '
            b'xmlns:pdfx="http://ns.adobe.com/pdfx/1.3/">' + description +
            b'</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')


def with_xmp(info, description, pad_to=None, encoding=None, counted_tail=b''):
    """encoding: a Python codec the packet is written in instead of UTF-8 (a leading U+FEFF in the
    description's place is not needed: the packet header carries its own). counted_tail: bytes after the
    packet that its /Length counts (a line end before "endstream", a stray byte)."""
    packet = xmp_packet(description)
    if pad_to:
        packet = packet.replace(b'<?xpacket end', b' ' * (pad_to - len(packet)) + b'<?xpacket end')
    if encoding:
        packet = packet.decode('utf-8').encode(encoding)
    pdf = Pdf()
    offsets = {1: pdf.add_object(1, b'<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>'),
               2: pdf.add_object(2, pages(2)),
               3: pdf.add_object(3, info)}
    # The metadata length is an indirect object, as many producers write it.
    offsets[4] = len(pdf.data)
    end = b'endstream' if counted_tail.endswith(b'\n') else b'\nendstream'
    pdf.data += b'4 0 obj\n<< /Type /Metadata /Subtype /XML /Length 5 0 R >>\nstream\n' + packet + \
        counted_tail + end + b'\nendobj\n'
    offsets[5] = pdf.add_object(5, b'%d' % (len(packet) + len(counted_tail)))
    xref = len(pdf.data)
    pdf.data += b'xref\n0 6\n0000000000 65535 f \n'
    for n in range(1, 6):
        pdf.data += b'%010d 00000 n \n' % offsets[n]
    pdf.data += b'trailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n' % xref
    return pdf


def png_up_rows(rows, columns):
    """Rows of `columns` bytes, each filtered with PNG Up (filter type 2)."""
    out = bytearray()
    previous = bytes(columns)
    for row in rows:
        out.append(2)
        out += bytes((row[i] - previous[i]) & 0xFF for i in range(columns))
        previous = row
    return bytes(out)


def tiff_rows(data, colors, bits, columns):
    """data encoded with the TIFF predictor 2: in each row, each sample of bits less the same component of
    the pixel to its left (samples packed big-endian; a last row cut short keeps its whole samples)."""
    row = (colors * bits * columns + 7) // 8
    mask = (1 << bits) - 1
    out = bytearray()
    for start in range(0, len(data), row):
        chunk = data[start:start + row]
        width = len(chunk) * 8
        count = width // bits
        value = int.from_bytes(chunk, 'big')
        samples = [(value >> (width - (i + 1) * bits)) & mask for i in range(count)]
        encoded = 0
        for i, sample in enumerate(samples):
            encoded = (encoded << bits) | ((sample - samples[i - colors]) & mask if i >= colors else sample)
        out += (encoded << (width - count * bits)).to_bytes(len(chunk), 'big')
    return bytes(out)


def xref_stream_file(entries_for, columns=4, predictor=12, extra=b'', raw_override=None, w=b'[1 2 1]',
                     size=None, index=None, object_stream=None, info=b'<< /Title (Stream Title) >>',
                     offset_width=2, tiff=(1, 8), filters=b'/FlateDecode', padding=b'', object_padding=b'',
                     length_object=None):
    """A PDF 1.5 file whose only section is a cross-reference stream (object 9). tiff: the colors and bits
    per component of the TIFF predictor (predictor 2). filters: the /Filter of both streams, none when
    empty (the data as it is), or an array of one with its decode parameters in an array too. padding,
    object_padding: bytes after the entries, after the objects of the object stream. length_object: the
    number of an object that holds the object stream's /Length, which the stream names by reference."""
    def encode(data):
        return zlib.compress(data) if filters else data

    def filter_entry(parms):
        if not filters:
            return b''
        if filters.startswith(b'['):
            parms = b' /DecodeParms [%s]' % parms[len(b' /DecodeParms '):] if parms else b''
        return b' /Filter ' + filters + parms

    pdf = Pdf(b'1.5')
    offsets = {}
    compressed = {}
    objects = {1: CATALOG, 2: pages(4), 3: info}
    if object_stream:
        # object_stream: (stream number, [(number, body)], offset overrides)
        number, members, overrides = object_stream
        header = b''
        body = b''
        for i, (member, text) in enumerate(members):
            header += b'%d %d ' % (member, overrides.get(member, len(body)))
            body += text + b' '
            compressed[member] = (number, i)
            objects.pop(member, None)
        first = len(header)
        payload = encode(header + body + object_padding)
        dictionary = b' /Type /ObjStm /N %d /First %d%s' % (len(members), first, filter_entry(b''))
        if length_object:
            offsets[number] = len(pdf.data)
            pdf.data += (b'%d 0 obj\n<<%s /Length %d 0 R>>\nstream\n' % (number, dictionary, length_object) +
                         payload + b'\nendstream\nendobj\n')
            objects[length_object] = b'%d' % len(payload)
        else:
            offsets[number] = pdf.add_stream(number, dictionary, payload)
    for n, body in objects.items():
        offsets[n] = pdf.add_object(n, body)
    offsets[9] = len(pdf.data)
    count = size or 10
    rows = []
    for n in range(count if raw_override is None else 0):
        if n in offsets:
            rows.append(bytes([1]) + offsets[n].to_bytes(offset_width, 'big') + b'\x00')
        elif n in compressed:
            rows.append(bytes([2]) + compressed[n][0].to_bytes(offset_width, 'big') + bytes([compressed[n][1]]))
        else:
            rows.append(bytes(offset_width + 2))
    if entries_for:
        rows = entries_for(rows)
    if predictor == 12:
        raw = png_up_rows(rows, min(columns, 4))
    elif predictor == 2:
        raw = tiff_rows(b''.join(rows), tiff[0], tiff[1], columns)
    else:
        raw = b''.join(rows)
    if raw_override is not None:
        raw = raw_override
    payload = encode(raw + padding)
    parms = b''
    if predictor:
        components = b' /Colors %d /BitsPerComponent %d' % tiff if tiff != (1, 8) else b''
        parms = b' /DecodeParms << /Columns %d /Predictor %d%s >>' % (columns, predictor, components)
    index_text = b' /Index %s' % index if index else b''
    dictionary = (b'<< /Type /XRef /Size %d /W %s /Root 1 0 R /Info 3 0 R%s%s%s /Length %d >>'
                  % (count, w, filter_entry(parms), index_text, extra, len(payload)))
    pdf.data += b'9 0 obj\n' + dictionary + b'\nstream\n' + payload + b'\nendstream\nendobj\n'
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % offsets[9]
    return pdf


def hybrid(free_in_table=False):
    """A hybrid file: a table of the plain objects whose trailer names, by /XRefStm, a cross-reference
    stream that alone lists the catalog and the information dictionary, both in an object stream. The table
    lists those two as free when free_in_table (as in the example of the PDF Reference): the free entries
    then stand, and the file has neither catalog nor information dictionary."""
    pdf = Pdf(b'1.5')
    offsets = {2: pdf.add_object(2, pages(3))}
    offsets[4] = pdf.add_object_stream(4, [(1, CATALOG), (3, b'<< /Title (Hybrid title) /Author (In the stream) >>')])
    offsets[5] = len(pdf.data)
    rows = [b'\x00\x00\x00\xff', b'\x02\x00\x04\x00', b'\x01' + offsets[2].to_bytes(2, 'big') + b'\x00',
            b'\x02\x00\x04\x01', b'\x01' + offsets[4].to_bytes(2, 'big') + b'\x00',
            b'\x01' + offsets[5].to_bytes(2, 'big') + b'\x00']
    payload = zlib.compress(b''.join(rows))
    pdf.data += (b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Filter /FlateDecode /Length %d >>\nstream\n'
                 % len(payload) + payload + b'\nendstream\nendobj\n')
    xref = len(pdf.data)
    if free_in_table:
        pdf.data += b'xref\n0 6\n0000000003 65535 f \n0000000000 65535 f \n%010d 00000 n \n' % offsets[2]
        pdf.data += b'0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n' % (offsets[4], offsets[5])
    else:
        pdf.data += b'xref\n0 1\n0000000000 65535 f \n2 1\n%010d 00000 n \n4 2\n' % offsets[2]
        pdf.data += b'%010d 00000 n \n%010d 00000 n \n' % (offsets[4], offsets[5])
    pdf.data += (b'trailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n'
                 % (offsets[5], xref))
    return pdf


def update_into_object_stream():
    """A classic table lists the information dictionary as a plain object; an update's cross-reference
    stream puts a newer one of the same number into an object stream."""
    pdf = simple(b'<< /Title (Old title) /Author (Old author) >>', count=2)
    info = b'<< /Title (New title) /Author (New author) >>'
    header = b'3 0 '
    offsets = {4: pdf.add_stream(4, b' /Type /ObjStm /N 1 /First %d /Filter /FlateDecode' % len(header),
                                 zlib.compress(header + info + b' '))}
    offsets[5] = len(pdf.data)
    rows = [b'\x02\x00\x04\x00', b'\x01' + offsets[4].to_bytes(2, 'big') + b'\x00',
            b'\x01' + offsets[5].to_bytes(2, 'big') + b'\x00']
    payload = zlib.compress(b''.join(rows))
    pdf.data += (b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [3 3] /Root 1 0 R /Info 3 0 R'
                 b' /Prev %d /Filter /FlateDecode /Length %d >>\nstream\n' % (pdf.last_xref, len(payload)) +
                 payload + b'\nendstream\nendobj\n')
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % offsets[5]
    return pdf


def update_removing_info(trailer, table):
    """A file whose update removes its information dictionary: by the table (a free entry of object 3, as
    exiftool -PDF:all= writes it), by a trailer without /Info, or both."""
    pdf = simple(b'<< /Title (Removed title) /Author (Removed author) >>', count=2)
    xref = len(pdf.data)
    pdf.data += (b'xref\n' + table + b'trailer\n<<' + trailer + b' /Prev %d>>\nstartxref\n%d\n%%%%EOF\n' %
                 (pdf.last_xref, xref))
    return pdf


def update_freeing_info_by_stream():
    """An update whose cross-reference stream frees object 3 (type 0) while its trailer still names it."""
    pdf = simple(b'<< /Title (Removed title) /Author (Removed author) >>', count=2)
    xref = len(pdf.data)
    rows = b'\x00\x00\x00\x01' + b'\x01' + xref.to_bytes(2, 'big') + b'\x00'
    payload = zlib.compress(rows)
    pdf.data += (b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [3 1 5 1] /Root 1 0 R /Info 3 0 R'
                 b' /Prev %d /Filter /FlateDecode /Length %d >>\nstream\n' % (pdf.last_xref, len(payload)) +
                 payload + b'\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n' % xref)
    return pdf


def linked_objects(count, text_bytes):
    """A file of count objects of text_bytes each, the catalog leading to the first and each to the next,
    for qpdf to put into object streams (it keeps only the objects it reaches)."""
    pdf = Pdf()
    objects = {1: b'<< /Type /Catalog /Pages 2 0 R /Filler 10 0 R >>', 2: pages(7),
               3: b'<< /Title (Title among many objects) /Author (Linked) >>'}
    for i in range(count):
        link = b' /Next %d 0 R' % (11 + i) if i + 1 < count else b''
        objects[10 + i] = b'<< /Text (%s)%s >>' % (b'x' * text_bytes, link)
    pdf.section(objects, b' /Size %d /Root 1 0 R /Info 3 0 R' % (10 + count))
    return pdf


# The most data a cross-reference or object stream may hold (PdfReader::kMaxStreamData).
MAX_STREAM_DATA = 64 << 20


def main(folder):
    def put(name, pdf):
        pdf.write(os.path.join(folder, name))

    # Info values the tools agree on: escapes of one to three octal digits, a comment inside the
    # dictionary, UTF-16 text, a zone without its closing apostrophe.
    put('info_plain.pdf', simple(
        b'<< /Title (Tab\\11Stop and \\101\\7) % a comment between entries\n'
        b' /Author <FEFF00C9006C00E8006E0065> /Subject (Nested (paren) text) /Keywords (one, two)'
        b' /Creator (Hand Writer) /CreationDate (D:20010315143000+05\'30)'
        b' /ModDate (D:20200229235959-08\'00\') >>', count=3))
    # Hex strings with white space between the digits and an odd last digit (read as if a 0 followed).
    put('info_hex_odd.pdf', simple(b'<< /Title <4869 2> /Author <41 62\n6> /Subject <5> >>'))
    put('info_cp1252.pdf', simple(b'<< /Title (Caf\\351 \\223quoted\\224) /Author (\xc3\xa9t\xc3\xa9) >>'))
    put('neg_count.pdf', simple(b'<< /Title (Negative) >>', catalog=CATALOG,
                                extra_objects={2: b'<< /Type /Pages /Kids [] /Count -3 >>'}))

    # Three incremental updates, each with a new title.
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(2), 3: b'<< /Title (First) >>'}, b' /Size 4 /Root 1 0 R /Info 3 0 R')
    pdf.section({3: b'<< /Title (Second) >>'}, b' /Size 4 /Root 1 0 R /Info 3 0 R')
    pdf.section({3: b'<< /Title (Third) /Author (Updater) >>'}, b' /Size 4 /Root 1 0 R /Info 3 0 R')
    put('updates3.pdf', pdf)

    # Information values given by reference: to strings (literal, UTF-16, a date), to a missing object,
    # to a number, to a dictionary, to a reference (one level only) and in a loop. A string that reads
    # like a reference is a string.
    put('ref_plain.pdf', simple(
        b'<< /Title 47 0 R /Author 49 0 R /Subject (Direct) /Keywords (12 0 R) /CreationDate 50 0 R >>',
        extra_objects={47: b'(Referenced title)', 49: b'<FEFF00C9006C00E8006E0065>', 50: b'(D:20010315143000Z)'}))
    put('ref_broken.pdf', simple(
        b'<< /Title 99 0 R /Author 5 0 R /Subject 6 0 R /Keywords 7 0 R /Creator 8 0 R >>',
        extra_objects={5: b'42', 6: b'<< /Title (Nested) >>', 7: b'9 0 R', 8: b'8 0 R', 9: b'(Too far)'}))

    # An update that replaces only the referenced title; one whose new dictionary names a string of the
    # older section and one of its own.
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(2), 3: b'<< /Title 47 0 R /Author (Base) >>', 47: b'(Old title)'},
                b' /Size 48 /Root 1 0 R /Info 3 0 R')
    pdf.section({47: b'(New title)'}, b' /Size 48 /Root 1 0 R /Info 3 0 R')
    put('ref_update.pdf', pdf)
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(2), 3: b'<< /Title (Base) >>', 47: b'(From the base)'},
                b' /Size 53 /Root 1 0 R /Info 3 0 R')
    pdf.section({3: b'<< /Title 47 0 R /Author 52 0 R >>', 52: b'(From the update)'},
                b' /Size 53 /Root 1 0 R /Info 3 0 R')
    put('ref_update_info.pdf', pdf)
    # In an object stream: a referenced string there, and a reference to no object.
    put('ref_objstm.pdf', xref_stream_file(None, object_stream=(
        7, [(1, CATALOG), (3, b'<< /Title 5 0 R /Author 8 0 R >>'), (5, b'(Title in a stream)')], {})))

    # An information dictionary that repeats one reference to a string in an object stream: 200,000
    # times with a sound stream; 20,000 times with the stream's /First out of range and a cross-reference
    # stream whose /Prev points to itself.
    put('ref_repeated.pdf', xref_stream_file(
        None, info=b'<<' + b' /Title 5 0 R' * 200000 + b' >>', predictor=None, w=b'[1 4 1]', offset_width=4,
        object_stream=(7, [(1, CATALOG), (5, b'(Repeated title)')], {})))
    pdf = xref_stream_file(None, info=b'<<' + b' /Title 5 0 R' * 20000 + b' >>', extra=b' /Prev 0000000000',
                           predictor=None, w=b'[1 4 1]', offset_width=4,
                           object_stream=(7, [(1, CATALOG), (5, b'(Repeated title)')], {}))
    data = bytes(pdf.data)
    first = data.index(b'/First ') + 7
    end = data.index(b' ', first)
    data = data[:first] + b'9' * (end - first) + data[end:]
    xref = data.rindex(b'9 0 obj')
    pdf.data = bytearray(data.replace(b'/Prev 0000000000', b'/Prev %010d' % xref))
    put('ref_repeated_bad_objstm.pdf', pdf)

    # Twelve sections: the catalog in the oldest, the information in the tenth newest.
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(5), 3: b'<< /Title (Oldest) >>'}, b' /Size 11 /Root 1 0 R /Info 3 0 R')
    pdf.section({4: b'(filler)'}, b' /Size 11 /Root 1 0 R /Info 3 0 R')
    pdf.section({3: b'<< /Title (Tenth newest) >>'}, b' /Size 11 /Root 1 0 R /Info 3 0 R')
    for n in range(9):
        pdf.section({4: b'(filler %d)' % n}, b' /Size 11 /Root 1 0 R /Info 3 0 R')
    put('chain12.pdf', pdf)

    # Twelve updates after the section that holds the information dictionary: the whole chain is read.
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(3), 3: b'<< /Title (Twelve updates later) >>'},
                b' /Size 5 /Root 1 0 R /Info 3 0 R')
    for n in range(12):
        pdf.section({4: b'(filler %d)' % n}, b' /Size 5 /Root 1 0 R /Info 3 0 R')
    put('updates12.pdf', pdf)
    # Three sections whose oldest names the newest as its /Prev: each is read once.
    pdf = Pdf()
    pdf.section({1: CATALOG, 2: pages(2), 3: b'<< /Title (Loop base) >>'},
                b' /Size 5 /Root 1 0 R /Info 3 0 R /Prev 0000000000')
    pdf.section({4: b'(filler)'}, b' /Size 5 /Root 1 0 R /Info 3 0 R')
    pdf.section({4: b'(newest filler)'}, b' /Size 5 /Root 1 0 R /Info 3 0 R')
    pdf.data = bytearray(bytes(pdf.data).replace(b'/Prev 0000000000', b'/Prev %010d' % pdf.last_xref))
    put('prev_loop.pdf', pdf)

    # The information dictionary in object stream 9, whose own offset only the older section gives: the
    # newer section, a cross-reference stream, names the stream but not where it lies.
    pdf = Pdf(b'1.5')
    members = b'3 0 '
    info = b'<< /Title (Found in object stream) /Author (Older section) >>'
    pdf.section({1: CATALOG, 2: pages(2)}, b' /Size 10 /Root 1 0 R',
                streams=[(9, b' /Type /ObjStm /N 1 /First %d /Filter /FlateDecode' % len(members),
                          zlib.compress(members + info))])
    xref = len(pdf.data)
    rows = bytes([2, 0, 9, 0]) + bytes([1]) + xref.to_bytes(2, 'big') + b'\x00'
    payload = zlib.compress(rows)
    pdf.data += (b'10 0 obj\n<< /Type /XRef /Size 11 /W [1 2 1] /Index [3 1 10 1] /Root 1 0 R /Info 3 0 R'
                 b' /Prev %d /Filter /FlateDecode /Length %d >>\nstream\n' % (pdf.last_xref, len(payload)) +
                 payload + b'\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n' % xref)
    put('info_objstm_in_prev.pdf', pdf)

    # An update whose table is one empty subsection ("0 0"): the sections before it are read on. Its
    # trailer repeats the catalog and the information dictionary, or names neither.
    for name, trailer in (('empty_update.pdf', b' /Size 4 /Root 1 0 R /Info 3 0 R'),
                          ('empty_update_bare.pdf', b' /Size 4')):
        pdf = simple(b'<< /Title (Before the empty update) /Author (Kept) /CreationDate (D:20190102030405Z)'
                     b' /ModDate (D:20200304050607+01\'00\') >>', count=2)
        xref = len(pdf.data)
        pdf.data += (b'xref\n0 0\ntrailer\n<<' + trailer + b' /Prev %d>>\nstartxref\n%d\n%%%%EOF\n' %
                     (pdf.last_xref, xref))
        put(name, pdf)

    # A Prev that points at its own section.
    pdf = simple(b'<< /Title (Self) >>')
    data = bytes(pdf.data)
    xref = int(data[data.rindex(b'startxref') + 10:].split()[0])
    pdf.data = bytearray(data.replace(b'/Info 3 0 R>>', b'/Info 3 0 R /Prev %010d>>' % xref))
    put('prev_self.pdf', pdf)

    # A startxref offset that points nowhere: the last "xref" keyword is used.
    pdf = simple(b'<< /Title (Fallback) >>')
    data = bytes(pdf.data)
    start = data.rindex(b'startxref\n') + 10
    end = data.index(b'\n', start)
    pdf.data = bytearray(data[:start] + b'%d' % 20 + data[end:])
    put('startxref_wrong.pdf', pdf)

    # "%%EOF" before the last 4,096 bytes: not read.
    pdf = simple(b'<< /Title (Hidden) >>')
    pdf.data += b'%' + b'x' * 5000 + b'\n'
    put('eof_early.pdf', pdf)

    # Cross-reference streams: widths 1 2 1 with PNG Up over four columns; and the same without predictor.
    put('xref_stream.pdf', xref_stream_file(None))
    put('xref_stream_plain.pdf', xref_stream_file(None, predictor=None))
    # The TIFF predictor over bytes, over half bytes of two colors, and over 16-bit samples.
    put('xref_stream_tiff.pdf', xref_stream_file(None, predictor=2))
    put('xref_stream_tiff_2x4.pdf', xref_stream_file(None, predictor=2, tiff=(2, 4)))
    put('xref_stream_tiff_16.pdf', xref_stream_file(None, predictor=2, tiff=(1, 16), columns=2))
    # Streams without a filter, and a filter given as an array of one with its parameters likewise.
    put('xref_stream_unfiltered.pdf', xref_stream_file(None, predictor=None, filters=b'', object_stream=(
        7, [(1, CATALOG), (3, b'<< /Title (In an unfiltered stream) >>')], {})))
    put('xref_stream_filter_array.pdf', xref_stream_file(None, filters=b'[/FlateDecode]', object_stream=(
        7, [(1, CATALOG), (3, b'<< /Title (Filter in an array) >>')], {})))
    # Catalog at offset 0 and information dictionary at the last offset of an object stream.
    put('objstm.pdf', xref_stream_file(None, object_stream=(7, [(1, CATALOG), (3, b'<< /Title (In stream) >>')], {})))

    # Hostile files.
    put('nest_array.pdf', simple(b'<< /Title (Kept) /Junk ' + b'[' * 1000000 + b' >>'))
    put('nest_dict.pdf', simple(b'<< /Title (Kept) /Junk ' + b'<< /a ' * 1000000 + b' >>'))
    put('w000.pdf', xref_stream_file(None, predictor=None, w=b'[0 0 0]', size=2147483647,
                                     raw_override=b'\x01\x00\x0f\x00'))
    put('w_wide.pdf', xref_stream_file(None, predictor=None, w=b'[1 2 9]'))
    put('columns_huge.pdf', xref_stream_file(None, columns=1 << 30))
    put('index_negative.pdf', xref_stream_file(None, predictor=None, index=b'[-5 3 0 -7]'))
    put('objstm_past_end.pdf', xref_stream_file(
        None, object_stream=(7, [(1, CATALOG), (3, b'<< /Title (Lost) >>')], {3: 99999})))
    put('inflate_16384.pdf', xref_stream_file(
        lambda rows: rows + [b'\x00\x00\x00\x00'] * ((16384 - 4 * len(rows)) // 4), predictor=None, size=4096))
    # Streams whose data inflates to the most a stream may hold, and to one byte more: the entries (or
    # objects) come first, then zeros.
    put('inflate_at_bound.pdf', xref_stream_file(None, predictor=None, padding=bytes(MAX_STREAM_DATA - 40)))
    put('inflate_past_bound.pdf', xref_stream_file(None, predictor=None, padding=bytes(MAX_STREAM_DATA - 39)))
    members = [(1, CATALOG), (3, b'<< /Title (Past the bound) >>')]
    put('objstm_past_bound.pdf', xref_stream_file(None, object_stream=(7, members, {}),
                                                  object_padding=bytes(MAX_STREAM_DATA)))
    pdf = Pdf()
    pdf.data += b'1 0 obj\n' + CATALOG + b'\nendobj\nxref\n0 2000000000\n0000000000 65535 f \n'
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % pdf.data.index(b'xref')
    put('table_count_huge.pdf', pdf)
    # Six-byte table entries: more than the offset map takes from a file of this size.
    pdf = Pdf()
    pdf.data += b'1 0 obj\n' + CATALOG + b'\nendobj\n'
    xref = len(pdf.data)
    pdf.data += b'xref\n0 700000\n' + b'9 0 n\n' * 700000 + b'trailer\n<< /Size 700000 >>\n'
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % xref
    put('table_dense.pdf', pdf)
    big = with_xmp(b'<< /Title (Info title) >>', b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Huge</rdf:li>'
                   b'</rdf:Alt></dc:title>', pad_to=20000)
    put('xmp_20000.pdf', big)
    put('hybrid_objstm.pdf', hybrid())
    put('hybrid_free.pdf', hybrid(free_in_table=True))
    put('update_objstm.pdf', update_into_object_stream())
    # An update that removes the information dictionary: by freeing it in its table or stream, by leaving
    # it out of its trailer.
    put('freed_info.pdf', update_removing_info(b' /Size 4 /Root 1 0 R /Info 3 0 R',
                                               b'0 1\n0000000003 65535 f \n3 1\n0000000000 00001 f \n'))
    put('trailer_no_info.pdf', update_removing_info(b' /Size 4 /Root 1 0 R', b'0 0\n'))
    put('freed_info_stream.pdf', update_freeing_info_by_stream())
    # For qpdf to put into object streams: 4,000 small objects (a cross-reference stream of more than 16 KB)
    # and 100 of 1,000 bytes (object streams of some 50 KB).
    put('base_many_objects.pdf', linked_objects(4000, 4))
    put('base_large_objects.pdf', linked_objects(100, 1000))

    # XMP against the information dictionary: the longer text wins, a tie keeps the earlier.
    put('xmp_longest.pdf', with_xmp(
        b'<< /Title (Report) /Author (Info Author Longer Than XMP) /Creator (Writer) >>',
        b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Quarterly report</rdf:li></rdf:Alt></dc:title>'
        b'<dc:creator><rdf:Seq><rdf:li>X</rdf:li><rdf:li>Y</rdf:li><rdf:li>Z</rdf:li></rdf:Seq></dc:creator>'
        b'<xmp:CreatorTool>Writer</xmp:CreatorTool><pdfx:Company>Acme Widgets</pdfx:Company>'
        b'<dc:description><rdf:Alt><rdf:li xml:lang="x-default">A description</rdf:li></rdf:Alt>'
        b'</dc:description><xmp:CreateDate>2001-03-15T14:30:00+05:30</xmp:CreateDate>'))
    # UTF-16 packets: the header's begin="\ufeff" is the only mark (big-endian), or a byte-order mark comes
    # first (little-endian).
    utf16 = (b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">T\xc3\xaftle \xe2\x9c\x93</rdf:li></rdf:Alt>'
             b'</dc:title><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob Smith</rdf:li></rdf:Seq>'
             b'</dc:creator><xmp:CreateDate>2001-03-15T14:30:00Z</xmp:CreateDate>')
    put('xmp_utf16be.pdf', with_xmp(b'<< /Title (T) >>', utf16, encoding='utf-16-be'))
    put('xmp_utf16le.pdf', with_xmp(b'<< /Title (T) >>', utf16, encoding='utf-16'))
    # Lengths that also count the line end before "endstream", or a stray byte.
    put('xmp_utf8_lf.pdf', with_xmp(b'<< /Title (T) >>', utf16, counted_tail=b'\n'))
    put('xmp_utf16be_lf.pdf', with_xmp(b'<< /Title (T) >>', utf16, encoding='utf-16-be', counted_tail=b'\n'))
    put('xmp_utf16le_crlf.pdf', with_xmp(b'<< /Title (T) >>', utf16, encoding='utf-16', counted_tail=b'\r\n'))
    put('xmp_utf16be_stray.pdf', with_xmp(b'<< /Title (T) >>', utf16, encoding='utf-16-be', counted_tail=b'x'))
    put('xmp_creators.pdf', with_xmp(
        b'<< /Title (T) >>',
        b'<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob Smith</rdf:li></rdf:Seq></dc:creator>'
        b'<dc:subject><rdf:Bag><rdf:li>alpha</rdf:li><rdf:li>beta</rdf:li></rdf:Bag></dc:subject>'
        b'<pdf:Keywords>k1 k2</pdf:Keywords>'))


if __name__ == '__main__':
    main(sys.argv[1])
