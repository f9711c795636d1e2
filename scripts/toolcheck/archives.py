"""ZIP archives, listed as folders, against zipinfo: each entry's row, size, time and CRC-32."""
import re
import subprocess

from toolcheck.cells import AGREE, EXTRA, MISSING, Cell, naive_time, plain_verdict

TOOL = 'zipinfo'
READER = 'ZIP'
COLUMNS = ['Name', 'Size', 'Last write date', 'CRC32']
# "-rw-r--r--  3.0 unx      240 t-       17 defN 20220708.091012 notes.txt"
LONG_LINE = re.compile(r'^\S+\s+\S+\s+\S+\s+([0-9]+)\s+\S+\s+[0-9]+\s+\S+\s+([0-9]{8}\.[0-9]{6}) (.*)$')


def zipinfo_lines(arguments, path):
    done = subprocess.run([TOOL] + arguments + [path], capture_output=True)
    return done.stdout.decode('utf-8', errors='surrogateescape').splitlines()


def read_entries(path):
    """The archive's entries as {name: (size, time as the listing shows it, CRC-32 or None)}, in the
    archive's order; None where zipinfo cannot read it."""
    entries = {}
    for line in zipinfo_lines(['-T', '-l'], path):
        found = LONG_LINE.match(line)
        if found:
            size, stamp, name = found.groups()
            entries[name] = [int(size), naive_time(stamp, '%Y%m%d.%H%M%S'), None]
    if not entries:
        return None
    names = list(entries)
    crcs = [line.split(':', 1)[1].strip() for line in zipinfo_lines(['-v'], path)
            if line.strip().startswith('32-bit CRC value (hex):')]
    for name, crc in zip(names, crcs):
        entries[name][2] = crc.lower()
    return entries


def cell(file, column, listing, tool, verdict):
    return Cell(READER, file, column, listing, tool, verdict)


def compare_archive(archive, rows_inside, entries):
    """The cells of one archive: rows_inside maps each path inside it (folders ending in "/") to its row's
    cells."""
    cells = []
    for name, (size, stamp, crc) in entries.items():
        shown = f'{archive}/{name}'
        row = rows_inside.get(name)
        if row is None:
            cells.append(cell(shown, 'Name', '', name, MISSING))
            continue
        cells.append(cell(shown, 'Name', name, name, AGREE))
        if name.endswith('/'):
            continue
        expected = {'Size': str(size), 'Last write date': stamp, 'CRC32': crc}
        for column, value in expected.items():
            if value is not None and column in row:
                cells.append(cell(shown, column, row[column].strip(), value, plain_verdict(row[column], value)))
    folders = {name[:i + 1] for name in entries for i, c in enumerate(name) if c == '/'}
    for name in rows_inside:
        if name not in entries and name not in folders:
            cells.append(cell(f'{archive}/{name}', 'Name', name, '', EXTRA))
    return cells
