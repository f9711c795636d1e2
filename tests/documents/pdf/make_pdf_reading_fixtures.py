#!/usr/bin/env python3
"""Writes the hand-made PDF fixtures of what other readers read and no tool writes into the folder given as
the only argument: abbreviated and escaped filter names, section offsets that point at a blank, object
streams whose length is an object of its own, encryption that leaves strings in the clear, hybrid free
entries, and cross-reference streams named many times or decoding to much data."""
import hashlib
import os
import sys
import zlib

from make_pdf_fixtures import CATALOG, MAX_STREAM_DATA, Pdf, pages, simple, with_xmp, xref_stream_file

# The padding of passwords (Algorithm 2 of the standard security handler).
PASSWORD_PAD = bytes.fromhex('28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A')


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 0xFF])
    return bytes(out)


def rc4_twenty(key, data):
    """RC4 with the key, then 19 times with each byte of the key xored with the round (revision 3 on)."""
    for round_ in range(20):
        data = rc4(bytes(k ^ round_ for k in key), data)
    return data


def md5_fifty(digest):
    for _ in range(50):
        digest = hashlib.md5(digest[:16]).digest()
    return digest[:16]


def standard_r4(file_id, permissions=-4, owner=b'owner'):
    """/O and /U of revision 4 (128-bit key, EncryptMetadata false) for an empty user password, so that
    pdfinfo and qpdf open the file."""
    o = rc4_twenty(md5_fifty(hashlib.md5((owner + PASSWORD_PAD)[:32]).digest()), PASSWORD_PAD)
    key = md5_fifty(hashlib.md5(PASSWORD_PAD + o + (permissions & 0xFFFFFFFF).to_bytes(4, 'little') +
                                file_id + b'\xff\xff\xff\xff').digest())
    u = rc4_twenty(key, hashlib.md5(PASSWORD_PAD + file_id).digest()) + bytes(16)
    return o, u


def encrypted_in_part(stream_filter):
    """Encryption of version 4 whose strings are under the crypt filter Identity (left in the clear), its
    streams under stream_filter and its attachments under StdCF, as a writer that encrypts only
    attachments makes it; the information dictionary and the metadata are written in the clear."""
    pdf = with_xmp(b'<< /Title (Title in the clear) /Author (Clear author) /Subject (Attachments only)'
                   b' /CreationDate (D:20010315143000+05\'30\') /ModDate (D:20020101000000Z) >>',
                   b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li></rdf:Alt></dc:title>')
    data = bytes(pdf.data)
    pdf.last_xref = int(data[data.rindex(b'startxref') + 9:].split()[0])
    file_id = bytes(range(16))
    o, u = standard_r4(file_id)
    encrypt = (b'<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /DocOpen'
               b' /Length 16 >> >> /StmF %s /StrF /Identity /EFF /StdCF /O <%s> /U <%s> /P -4'
               b' /EncryptMetadata false >>' % (stream_filter, o.hex().encode(), u.hex().encode()))
    pdf.section({6: encrypt}, b' /Size 7 /Root 1 0 R /Info 3 0 R /Encrypt 6 0 R /ID [<%s><%s>]' %
                (file_id.hex().encode(), file_id.hex().encode()))
    return pdf


def offsets_before_blanks():
    """An update whose startxref, and whose /Prev to the first section, point one byte before their
    sections, at the line end there. The update's table is longer than the tail searched for "xref"."""
    pdf = simple(b'<< /Title (First title) /Author (Base) >>', count=3)
    fillers = {10 + n: b'(filler %d)' % n for n in range(300)}
    fillers[3] = b'<< /Title (Title past a blank) /Author (Updater) /CreationDate (D:20210102030405Z) >>'
    pdf.last_xref -= 1
    pdf.section(fillers, b' /Size 310 /Root 1 0 R /Info 3 0 R')
    data = bytes(pdf.data)
    start = data.rindex(b'startxref\n') + 10
    end = data.index(b'\n', start)
    pdf.data = bytearray(data[:start] + b'%d' % (int(data[start:end]) - 1) + data[end:])
    return pdf


def hybrid_free_info():
    """A hybrid file whose table lists the catalog and page tree and, as free, the information dictionary,
    which the stream its trailer names by /XRefStm puts into an object stream: the free entry stands."""
    pdf = Pdf(b'1.5')
    offsets = {1: pdf.add_object(1, CATALOG), 2: pdf.add_object(2, pages(3))}
    offsets[4] = pdf.add_object_stream(4, [(3, b'<< /Title (Hidden by the table) >>')])
    offsets[5] = len(pdf.data)
    rows = b'\x02\x00\x04\x00' + b'\x01' + offsets[4].to_bytes(2, 'big') + b'\x00'
    payload = zlib.compress(rows)
    pdf.data += (b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [3 2] /Filter /FlateDecode /Length %d >>'
                 b'\nstream\n' % len(payload) + payload + b'\nendstream\nendobj\n')
    xref = len(pdf.data)
    pdf.data += b'xref\n0 6\n0000000003 65535 f \n%010d 00000 n \n%010d 00000 n \n' % (offsets[1], offsets[2])
    pdf.data += b'0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n' % (offsets[4], offsets[5])
    pdf.data += (b'trailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n'
                 % (offsets[5], xref))
    return pdf


def xref_stream_rows(entries):
    """Rows of widths 1 4 1 for entries [(type, field 2, field 3)]."""
    return b''.join(bytes([kind]) + value.to_bytes(4, 'big') + bytes([extra]) for kind, value, extra in entries)


def stream_named_many_times(tables, zeros, padding):
    """One cross-reference stream, whose object number is written after `zeros` zeros and whose data
    decodes to its entries and `padding` more bytes, named by the /XRefStm of `tables` table sections and
    by the /Prev of the oldest of them, each offset at another of its leading zeros. The stream alone lists
    the catalog and the information dictionary, in an object stream."""
    pdf = Pdf(b'1.5')
    offsets = {2: pdf.add_object(2, pages(6))}
    offsets[4] = pdf.add_object_stream(4, [(1, CATALOG), (3, b'<< /Title (One stream, many names) /Author (Zeros) >>')])
    stream = len(pdf.data)
    rows = xref_stream_rows([(0, 0, 255), (2, 4, 0), (1, offsets[2], 0), (2, 4, 1), (1, offsets[4], 0),
                             (1, stream + zeros, 0)])
    payload = zlib.compress(rows + bytes(padding))
    pdf.data += (b'0' * zeros + b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 1] /Filter /FlateDecode /Length %d >>'
                 b'\nstream\n' % len(payload) + payload + b'\nendstream\nendobj\n')
    prev = stream + tables
    for n in range(tables):
        xref = len(pdf.data)
        pdf.data += (b'xref\n0 0\ntrailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R /XRefStm %d /Prev %d >>\n'
                     % (stream + n, prev))
        prev = xref
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % prev
    return pdf


def chain_of_large_streams(count):
    """A chain of `count` cross-reference streams, each decoding to its entries and zeros up to the most
    one stream may hold; the newest lists every object the document needs."""
    pdf = Pdf(b'1.5')
    offsets = {1: pdf.add_object(1, CATALOG), 2: pdf.add_object(2, pages(2)),
               3: pdf.add_object(3, b'<< /Title (Newest of large streams) >>')}
    prev = None
    for n in range(count):
        number = 10 + n
        start = len(pdf.data)
        entries = [(1, offsets[k], 0) for k in (1, 2, 3)] + [(1, start, 0)]
        rows = xref_stream_rows(entries)
        payload = zlib.compress(rows + bytes(MAX_STREAM_DATA - len(rows)))
        index = b'[1 3 %d 1]' % number
        prev_entry = b' /Prev %d' % prev if prev is not None else b''
        pdf.data += (b'%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 1] /Index %s /Root 1 0 R /Info 3 0 R%s'
                     b' /Filter /FlateDecode /Length %d >>\nstream\n'
                     % (number, number + 1, index, prev_entry, len(payload)) + payload + b'\nendstream\nendobj\n')
        prev = start
    pdf.data += b'startxref\n%d\n%%%%EOF\n' % prev
    return pdf


def main(folder):
    def put(name, pdf):
        pdf.write(os.path.join(folder, name))

    # Filter names other readers take: the abbreviation Fl, and FlateDecode with a number-sign escape (as
    # the names of the catalog and page tree in the object stream).
    members = [(1, CATALOG), (3, b'<< /Title (Abbreviated filter) /Author (Fl) >>')]
    put('filter_abbreviated.pdf', xref_stream_file(None, filters=b'/Fl', object_stream=(7, members, {})))
    members = [(1, b'<< /Type /Catalo#67 /Pages 2 0 R >>'), (2, b'<< /Typ#65 /Pages /Kids [] /C#6funt 5 >>'),
               (3, b'<< /T#69tle (Escaped names) /Author (Number signs) >>')]
    put('filter_escaped.pdf', xref_stream_file(None, filters=b'/FlateDecod#65', object_stream=(7, members, {})))
    put('offsets_before_blanks.pdf', offsets_before_blanks())
    members = [(1, CATALOG), (3, b'<< /Title (Length by reference) /Author (Object 8) >>')]
    put('objstm_length_reference.pdf', xref_stream_file(None, object_stream=(7, members, {}), length_object=8))
    put('encrypted_attachments_only.pdf', encrypted_in_part(b'/Identity'))
    put('encrypted_streams_only.pdf', encrypted_in_part(b'/StdCF'))
    put('hybrid_free_info.pdf', hybrid_free_info())
    put('stream_named_many_times.pdf', stream_named_many_times(16, 4000, 16 << 20))
    put('chain_of_large_streams.pdf', chain_of_large_streams(5))
    # For qpdf to encrypt with the metadata in the clear, and exiftool to update.
    put('update_source.pdf', with_xmp(
        b'<< /Title (Info title) /Subject (Info subject) /CreationDate (D:20010315143000Z) >>',
        b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">XMP title</rdf:li></rdf:Alt></dc:title>'))


if __name__ == '__main__':
    main(sys.argv[1])
