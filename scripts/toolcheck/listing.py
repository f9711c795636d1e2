"""The program's CSV listing of a folder with every column: written by a run of the program, and read back
into one row per file and folder."""
import csv
import dataclasses
import io
import subprocess
import tempfile

from listing_run import ALL_COLUMNS, program_environment

# Besides every column: CSV; dates as %Y-%m-%d with the time to the second; no thousands separator and a
# decimal point; lengths as hours:minutes:seconds.milliseconds; archives listed as folders; no program
# line and no summary above the column names.
FORM = ['1414=1', '1441=1', '1234=0', '1236=1', '1252=0', '1253=0', '1599=0', '1518=1', '1519=0', '1514=0',
        '1424=;', '1722=1', '1720=1']
# Names two columns share: the first (in the catalog's order, which is the default display order) is the
# executable's version information, the second the document's property.
SHARED_NAMES = ('Comments', 'Company')
VERSION_SUFFIX = ' (version)'


@dataclasses.dataclass
class Row:
    path: str      # relative to the listed folder, "/"-separated; a folder's ends with "/"
    folder: bool
    cells: dict    # column name -> text


def write_listing(program, folder, output):
    """Runs the program over folder into output; the run's exit status and standard error."""
    with tempfile.TemporaryDirectory(prefix='compare-with-tools-') as home:
        arguments = [program]
        for pair in [f'{c}=1' for c in ALL_COLUMNS] + FORM:
            arguments += ['-c', pair]
        arguments += ['-l', folder, output]
        done = subprocess.run(arguments, env=program_environment(home), capture_output=True)
    return done.returncode, done.stderr.decode(errors='replace')


def column_names(header):
    """The header's names, the shared ones told apart."""
    names = []
    for name in header:
        first_of_two = name in SHARED_NAMES and header.count(name) == 2 and name + VERSION_SUFFIX not in names
        names.append(name + VERSION_SUFFIX if first_of_two else name)
    return names


def parse_rows(text):
    """The CSV's header fields and records: the records after the first line that names the Name column."""
    records = list(csv.reader(io.StringIO(text, newline=''), delimiter=';'))
    for at, record in enumerate(records):
        if 'Name' in record:
            return record, [r for r in records[at + 1:] if any(field.strip() for field in r)]
    raise ValueError('no line of column names (with "Name") in the listing')


def row_path(cells, root):
    """A row's path relative to the listed folder, from its Path and Name cells."""
    parent = cells.get('Path', '')
    name = cells.get('Name', '')
    whole = parent + name if parent.endswith('/') or not parent else parent + '/' + name
    if root and (whole + '/').startswith(root.rstrip('/') + '/'):
        whole = whole[len(root.rstrip('/')) + 1:]
    return whole


def read_listing(path, root):
    """The listing's rows. root is the listed folder as the listing's paths begin."""
    with open(path, 'rb') as f:
        data = f.read()
    if not data.startswith(b'\xef\xbb\xbf'):
        raise ValueError('the listing does not start with the UTF-8 byte-order mark')
    header, records = parse_rows(data[3:].decode('utf-8').replace('\r\n', '\n'))
    names = column_names(header)
    rows = []
    for record in records:
        cells = dict(zip(names, record))
        folder = cells.get('Size', '').strip() == '<DIR>' or cells.get('Name', '').endswith('/')
        relative = row_path(cells, root)
        if folder and not relative.endswith('/'):
            relative += '/'
        rows.append(Row(relative, folder, cells))
    return rows
