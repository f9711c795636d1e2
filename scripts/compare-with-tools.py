#!/usr/bin/env python3
"""Lists a folder with every column and compares the cells of each file with what a trusted tool reads
from it; prints, per reader of the program, the cells that differ and a count of every verdict.

Usage: compare-with-tools.py FOLDER [--program PATH] [--listing CSV] [--write-listing CSV]

The program (default build/bin/ambrelon) writes one CSV listing of FOLDER, archives listed as folders
(--listing compares an existing listing of FOLDER instead, written with the options of toolcheck/listing.py;
--write-listing keeps the listing compared). A cell's verdict: agree; wrong (another value than the tool's);
extra (a value where the tool has none: only for columns the tool gives in full); missing (an empty cell
where the tool has a value; also the Name of a file of a compared kind, or of an archive's entry, that has
no row). Exit status: 0 all compared cells agree, 1 some differ, 2 bad use (no such
folder, a tool or the program missing, a run that failed, a file that is no listing of FOLDER).

Compared, by reader:
- images (JPEG, TIFF, PNG, GIF, BMP, ICO...) with exiftool -j -n -G1: the format (exiftool's file type),
  width, height, bits per pixel (bits per sample times samples, a PNG's depth times its colour type's
  samples, else exiftool's BitsPerPixel or BitDepth), horizontal and vertical
  resolution in DPI (EXIF/TIFF, else JFIF, else PNG pHYs, else a BMP's header; none without a unit of
  length), camera (the model after the make, a word of it or its initials, or the model alone where it
  names the make), date taken into "Created" (DateTimeOriginal, else CreateDate, else ModifyDate, local
  times as written), exposure, aperture (FNumber, else ApertureValue), focal length, ISO (ISO, else
  ExposureIndex), body serial, lens, lens serial, comments (UserComment, else XPComment).
- audio and video (MP3, WAVE, AVI, ASF, Matroska, MPEG, MP4, FLAC, FLV, MXF, M2TS, and the kinds read
  through MediaInfo: Ogg, Opus...) with mediainfo --Output=JSON: length (the general track's duration),
  width, height, frames per second, frames, video bit rate, sampling frequency, channels, bits per sample,
  audio bit rate (each from the first track of its kind; a bit rate the nominal one where no other is
  given; for AAC also the rate ffprobe reads, as mediainfo shows a rate near a standard one as that one), the video and audio format names (the cell, as a whole or before a code in brackets, must be
  mediainfo's format name, a name of its family (toolcheck/media.py: "Enhanced AC-3" for E-AC-3, "PCM
  big-endian" for PCM, Sorenson Spark as Sorenson H.263...) or its textual codec id; MPEG audio as
  "MPEG-v Layer n" or "MPEG Audio Layer n", MPEG video as "MPEG-v" or "MPEG-v Video"), and the tags title (Title, else the track name), artist (Performer), album,
  year (Recorded_Date as written, or its year where the cell holds four digits), genre, track (the position, or position/total) and comments. A tag,
  frame count, frame rate, bit rate or bit depth in the listing where mediainfo gives none is not counted:
  mediainfo leaves out some a file holds (a WAVE file's IART artist).
- PDF with pdfinfo -isodates: title, subject, author, keywords, application name (Creator), created,
  last saved (both in local time), page count.
- ZIP with zipinfo -T -l and zipinfo -v: a row for each entry, and a file's size, last write date (as
  zipinfo gives it: the DOS time, or the Unix time of the extra field in local time) and CRC-32.
- checksums of every file outside archives: CRC32 (Python's zlib), MD5, SHA1, SHA2-256, SHA2-512
  (coreutils), SHA3-256, SHA3-512 (Python's hashlib), Whirlpool (rhash, where installed).

A number is compared to the rounding it is shown with: a value shown to d decimals stands for what rounds
or truncates to it, the tool's value for what its own last digit covers, and the two must meet. Texts must
be equal (line breaks of a tool's text count as blanks, as the CSV writes them).

Left out, for want of a comparable tool field: the VBR mark, flash and orientation (no column), the PDF's
producer (no column), the version information of executables, the other document kinds, and the columns
of the file system (size, dates, attributes, owner) outside archives. Compared columns that a listing
lacks are named before the report.
"""
import argparse
import os
import shutil
import sys
import tempfile

from toolcheck import archives, checksums
from toolcheck.cells import MISSING, Cell, judge, plain_verdict
from toolcheck.kinds import KINDS, kind_of
from toolcheck.listing import read_listing, write_listing
from toolcheck.report import print_report

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARCHIVE_EXTENSIONS = ('.zip',)
SUM_TOOLS = ['md5sum', 'sha1sum', 'sha256sum', 'sha512sum']


class BadUse(Exception):
    pass


def archive_of(relative, folder):
    """(archive, path inside it) for a row inside an archive listed as a folder, else None."""
    parts = relative.split('/')
    for i in range(1, len(parts)):
        archive = '/'.join(parts[:i])
        if archive.lower().endswith(ARCHIVE_EXTENSIONS) and os.path.isfile(os.path.join(folder, archive)):
            return archive, '/'.join(parts[i:])
    return None


def files_on_disk(folder):
    """The regular files under folder, relative, "/"-separated."""
    found = []
    for parent, folders, files in os.walk(folder):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(parent, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.relpath(path, folder).replace(os.sep, '/'))
    return found


def compare_file(k, relative, cells, record):
    """The verdicts on one file's cells against the tool's record of it."""
    found = []
    for check in k.checks:
        if check.column not in cells:
            continue
        value = check.value(record)
        verdict = judge(check, cells[check.column], value)
        if verdict:
            tool = '' if value is None else check.shown(value)
            found.append(Cell(k.reader, relative, check.column, cells[check.column].strip(), tool, verdict))
    return found


def compare_kinds(folder, rows, on_disk):
    """The cells of the files each tool reads, and a missing row for each such file the listing lacks."""
    cells = []
    for k in KINDS:
        listed = {r: row for r, row in rows.items() if not row.folder and kind_of(r) is k}
        for relative in on_disk:
            if kind_of(relative) is k and relative not in listed:
                cells.append(Cell(k.reader, relative, 'Name', '', relative.rsplit('/', 1)[-1], MISSING))
        present = [r for r in listed if os.path.isfile(os.path.join(folder, r))]
        records = k.read_records([os.path.join(folder, r) for r in present])
        for relative in present:
            record = records.get(os.path.join(folder, relative))
            if record is not None:
                cells += compare_file(k, relative, listed[relative].cells, record)
    return cells


def compare_archives(folder, rows, on_disk):
    """The cells of the archives' entries, listed as folders."""
    inside = {}
    for relative, row in rows.items():
        found = archive_of(relative.rstrip('/') + ('/' if row.folder else ''), folder)
        if found and found[1]:
            inside.setdefault(found[0], {})[found[1]] = row.cells
    cells = []
    for relative in on_disk:
        if not relative.lower().endswith(ARCHIVE_EXTENSIONS):
            continue
        entries = archives.read_entries(os.path.join(folder, relative))
        if entries is not None:
            cells += archives.compare_archive(relative, inside.get(relative, {}), entries)
    return cells


def compare_checksums(folder, rows):
    """The checksum cells of the files outside archives."""
    relatives = [r for r, row in rows.items()
                 if not row.folder and os.path.isfile(os.path.join(folder, r)) and archive_of(r, folder) is None]
    sums = checksums.read_sums([os.path.join(folder, r) for r in relatives])
    cells = []
    for relative in relatives:
        for column, value in sums[os.path.join(folder, relative)].items():
            if column not in rows[relative].cells or value is None:
                continue
            listing = rows[relative].cells[column]
            cells.append(Cell(checksums.READER, relative, column, listing.strip(), value,
                              plain_verdict(listing, value)))
    return cells


def check_tools():
    needed = sorted({k.tool for k in KINDS} | {archives.TOOL} | set(SUM_TOOLS))
    missing = [tool for tool in needed if shutil.which(tool) is None]
    if missing:
        raise BadUse(f'missing tools: {", ".join(missing)}')


def listing_rows(args, folder, work):
    """The listing's rows by path relative to the folder."""
    listing = args.listing
    if listing is None:
        listing = os.path.join(work, 'listing.csv')
        status, errors = write_listing(args.program, folder, listing)
        if status != 0 or not os.path.isfile(listing):
            raise BadUse(f'the program ended with status {status}: {errors.strip()}')
    elif not os.path.isfile(listing):
        raise BadUse(f'no such listing: {listing}')
    if args.write_listing:
        shutil.copyfile(listing, args.write_listing)
    try:
        rows = read_listing(listing, folder)
    except (ValueError, UnicodeDecodeError) as e:
        raise BadUse(f'{listing} is no CSV listing of the program: {e}')
    if rows and all(row.path.startswith('/') for row in rows):
        raise BadUse(f'{listing} lists nothing in {folder}')
    return {row.path: row for row in rows}


def absent_columns(rows):
    """The compared columns that no row of the listing has."""
    compared = {c.column for k in KINDS for c in k.checks} | set(archives.COLUMNS) | set(checksums.columns())
    listed = set()
    for row in rows.values():
        listed.update(row.cells)
    return sorted(compared - listed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('folder')
    parser.add_argument('--program', default=os.path.join(ROOT, 'build', 'bin', 'ambrelon'))
    parser.add_argument('--listing', help='compare this CSV listing of FOLDER instead of running the program')
    parser.add_argument('--write-listing', help='keep the listing compared in this file')
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    try:
        if not os.path.isdir(folder):
            raise BadUse(f'no such folder: {args.folder}')
        if args.listing is None and not os.access(args.program, os.X_OK):
            raise BadUse(f'no program at {args.program} (build it, or give --program or --listing)')
        check_tools()
        with tempfile.TemporaryDirectory(prefix='compare-with-tools-') as work:
            rows = listing_rows(args, folder, work)
    except BadUse as e:
        print(f'compare-with-tools: {e}', file=sys.stderr)
        return 2
    absent = absent_columns(rows)
    if absent:
        print(f'Not in the listing, so not compared: {", ".join(absent)}')
    on_disk = files_on_disk(folder)
    cells = compare_kinds(folder, rows, on_disk) + compare_archives(folder, rows, on_disk) + \
        compare_checksums(folder, rows)
    tools = {k.reader: k.tool for k in KINDS}
    tools.update({archives.READER: archives.TOOL, checksums.READER: 'sums'})
    return 1 if print_report(cells, tools, sys.stdout) else 0


if __name__ == '__main__':
    sys.exit(main())
