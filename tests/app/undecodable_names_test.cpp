// Names that are not UTF-8, listed by the built program into every output type and read back by tools of
// others: Python's csv, zipfile and sqlite3 modules (the rows the SQLite ODBC driver stored), its HTML
// parser, and Chromium for the Explorer-mode page, whose scripts build the file table.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace {

const char* const kListEveryType = R"PY(
import csv, os, re, sqlite3, subprocess, sys, urllib.parse, zipfile
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

program, home, chromium = sys.argv[1], sys.argv[2], sys.argv[3]
base = os.fsencode(home)
tree = base + b'/tree'
# The files by their bytes, and how every listing shows them.
files = {
    b'n\xff': 'n\\xFF',
    b'n\xfe': 'n\\xFE',
    b'n\xef\xbf\xbd': 'n\ufffd',
    b'x\\xff': 'x\\xff',
    'caf\u00e9.txt'.encode(): 'caf\u00e9.txt',
    b'd\xfe/f\xff.txt': 'f\\xFF.txt',
}
folder = tree.decode() + '/d\\xFE/'
os.makedirs(tree + b'/d\xfe')
for name in files:
    open(tree + b'/' + name, 'wb').write(b'12345')
problems = []

def run(kind, out, options):
    args = [program, '-l', tree, out]
    for option in options:
        args += ['-c', option]
    r = subprocess.run(args, capture_output=True)
    if r.returncode != 0:
        problems.append('%s: status %d: %r' % (kind, r.returncode, r.stderr))
    return r.returncode == 0

# Each shown name once among the texts of the rows' first cells, the folder's path, and U+FFFD only
# where the name holds it.
def check(kind, cells, expected=files.values(), folders=None, folder=folder):
    for name in expected:
        if cells.count(name) != 1:
            problems.append('%s: %r shown %d times in %r' % (kind, name, cells.count(name), cells))
    if not any(folder in text for text in (folders if folders is not None else cells)):
        problems.append('%s: no folder %r in %r' % (kind, folder, folders or cells))
    if sum(text.count('\ufffd') for text in cells) != 1:
        problems.append('%s: U+FFFD other than in its name: %r' % (kind, cells))

# Every link opens one of the listed files: the URL's path is the file's bytes.
def check_links(kind, hrefs, expected=files):
    paths = sorted(urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(h).path) for h in hrefs)
    wanted = sorted(tree + b'/' + name for name in expected)
    if paths != wanted:
        problems.append('%s: links to %r, files %r' % (kind, paths, wanted))

class Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.firsts, self.hrefs, self.items = [], [], []
        self.cell = self.item = None
        self.column = 0
        self.script = False
    def handle_starttag(self, tag, attrs):
        if tag == 'script':
            self.script = True
        elif tag == 'tr':
            self.column = 0
        elif tag == 'td':
            self.column += 1
            if self.column == 1:
                self.cell = ''
        elif tag == 'a' and self.cell is not None:
            self.hrefs.append(dict(attrs)['href'])
        elif tag == 'li':
            self.item = ''
    def handle_endtag(self, tag):
        if tag == 'script':
            self.script = False
        elif tag == 'td' and self.cell is not None:
            self.firsts.append(self.cell.strip())
            self.cell = None
        elif tag == 'li' and self.item is not None:
            self.items.append(self.item.strip())
            self.item = None
    def handle_data(self, data):
        if self.script:
            return
        if self.cell is not None:
            self.cell += data
        if self.item is not None:
            self.item += data

for kind, encoding in (('csv', 'utf-8-sig'), ('csv utf-16', 'utf-16')):
    out = home + '/out.csv'
    if run(kind, out, ['1414=1', '1490=%d' % (2 if encoding == 'utf-16' else 1)]):
        with open(out, encoding=encoding, newline='') as f:
            check(kind, [row[0] for row in csv.reader(f, delimiter=';') if row])

if run('text', home + '/out.txt', ['1411=1']):
    lines = open(home + '/out.txt', encoding='utf-8-sig').read().splitlines()
    check('text', [re.split(r'\s{2,}', line)[0] for line in lines])

if run('html', home + '/out.html', ['1413=1', '1416=1']):
    page = Cells()
    page.feed(open(home + '/out.html', encoding='utf-8').read())
    check('html', page.firsts)
    check_links('html', page.hrefs)

if run('explorer', home + '/explorer.html', ['1413=1', '1685=1', '1416=1']):
    dom = subprocess.run([chromium, '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
                          '--disable-background-networking', '--disable-component-update',
                          '--user-data-dir=' + home + '/profile', '--dump-dom',
                          'file://' + urllib.parse.quote(home + '/explorer.html')],
                         capture_output=True, timeout=120).stdout.decode('utf-8')
    page = Cells()
    page.feed(dom)
    # The page opens on the top folder: its files in the table, the subfolder in the tree.
    top = {name: shown for name, shown in files.items() if b'/' not in name}
    check('explorer', page.firsts, top.values(), page.items, 'd\\xFE/')
    check_links('explorer', page.hrefs, top)

if run('xlsx', home + '/out.xlsx', ['1713=1']):
    ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
    with zipfile.ZipFile(home + '/out.xlsx') as z:
        sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
    firsts = []
    for row in sheet.iter(ns + 'row'):
        cell = row.find(ns + 'c')
        if cell is not None:
            firsts.append(''.join(t.text or '' for t in cell.iter(ns + 't')))
    check('xlsx', firsts)

odbc = home + '/odbc'
os.makedirs(odbc, exist_ok=True)
open(odbc + '/odbcinst.ini', 'w').write('[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n')
open(odbc + '/odbc.ini', 'w').write('')
os.environ.update(ODBCSYSINI=odbc, ODBCINI=odbc + '/odbc.ini')
if run('odbc', 'files', ['1585=1', '1587=DRIVER=SQLite3;Database=' + home + '/listing.db']):
    rows = sqlite3.connect(home + '/listing.db').execute('SELECT Name FROM files').fetchall()
    check('odbc', [row[0] for row in rows])

# Messages name such a path the same way.
r = subprocess.run([program, '-l', base + b'/missing\xff', home + '/missing.csv'], capture_output=True)
if r.returncode != 3 or b'/missing\\xFF' not in r.stderr:
    problems.append('message: status %d: %r' % (r.returncode, r.stderr))

print('\n'.join(problems))
sys.exit(1 if problems else 0)
)PY";

const char* const kListInEachFolder = R"PY(
import csv, os, subprocess, sys

program, home = sys.argv[1], sys.argv[2]
tree = os.fsencode(home) + b'/tree'
folders = {b'd\xff': (b'a', 'd\\xFF'), b'd\xfe': (b'b', 'd\\xFE')}
for folder, (name, _) in folders.items():
    os.makedirs(tree + b'/' + folder)
    open(tree + b'/' + folder + b'/' + name, 'wb').write(b'1')
problems = []

def listed(folder):
    with open(tree + b'/' + folder + b'/_thisdir.csv', encoding='utf-8-sig', newline='') as f:
        return [row[0] for row in csv.reader(f, delimiter=';') if row][4:]

for run in (1, 2):
    r = subprocess.run([program, '-l', tree, tree + b'/d\xff/out.csv', '-c', '1414=1', '-c', '1426=1'],
                       capture_output=True)
    if r.returncode != 0 or r.stderr:
        problems.append('run %d: status %d: %r' % (run, r.returncode, r.stderr))
    for folder, (name, shown) in folders.items():
        # The second run finds each folder's listing of the first as its own and replaces it.
        own = ['_thisdir.csv'] if run == 2 else []
        extra = ['out.csv'] if run == 2 and folder == b'd\xff' else []
        expected = [tree.decode() + '/' + shown + '/'] + own + [name.decode()] + extra
        if listed(folder) != expected:
            problems.append('run %d: %r lists %r, expected %r' % (run, folder, listed(folder), expected))
    left = [n for f in folders for n in os.listdir(tree + b'/' + f) if n.startswith(b'.')]
    if left:
        problems.append('run %d: left %r' % (run, left))

print('\n'.join(problems))
sys.exit(1 if problems else 0)
)PY";

// Runs a script of Python with the program and the runner's home as its arguments (and more); its output
// and errors when it failed.
QString RunScript(const ProgramRunner& runner, const char* script, const QStringList& more = {}) {
    QProcess python;
    python.setProcessEnvironment(runner.Environment());
    python.start(
        QStringLiteral("python3"),
        QStringList{QStringLiteral("-c"), QString::fromUtf8(script), runner.Program(), runner.Home()} + more);
    if (!python.waitForFinished(600000))
        return QStringLiteral("python3 did not finish");
    if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
}

// Three names that only the bytes that are not UTF-8 tell apart (one holds a real U+FFFD), a valid name
// holding the text of an escape, a valid name beyond ASCII and a folder that is not UTF-8: every output
// type shows each apart and as the README says, and the HTML links open the very files. Messages show
// such a path the same way.
TEST(UndecodableNames, EveryOutputTypeShowsEachNameApart) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is needed to run the Explorer-mode page";
    ProgramRunner runner;
    EXPECT_EQ(RunScript(runner, kListEveryType, {chromium}), QString());
}

// A listing in each folder of folders that are not UTF-8, with the main listing in one of them: a second
// run finds each folder's listing as its own and replaces it, and each listing shows its own folder and
// files.
TEST(UndecodableNames, ListingsInEachFolderFindTheirOwnFiles) {
    ProgramRunner runner;
    EXPECT_EQ(RunScript(runner, kListInEachFolder), QString());
}

} // namespace
