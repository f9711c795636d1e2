// A CSV listing with the document columns through the command line: compound files made by our generator
// and by LibreOffice, their cells compared with what olefile reads.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Python check, run with "import os" prepended because the script calls os.path without importing
// it. It reads the listing, skips to the header row that starts with "Name;", and parses the
// semicolon-separated rows by name. It then runs the oracle on every listed file and compares ten
// document columns with the olefile fields, using an empty string for a field that olefile lacks.
// Exactly four rows and forty checked cells are required.
const char* kCompare = R"PY(
import csv, json, subprocess, sys
listing, folder, oracle = sys.argv[1], sys.argv[2], sys.argv[3]
lines = open(listing, encoding='utf-8-sig', newline='').read().splitlines()
start = next(i for i, l in enumerate(lines) if l.startswith('Name;'))
rows = {r['Name']: r for r in csv.DictReader(lines[start:], delimiter=';')}
names = sorted(rows)
paths = [folder + '/' + n for n in names]
truth = json.loads(subprocess.run(['/usr/bin/python3' if os.path.exists('/usr/bin/python3') else 'python3',
                                   oracle] + paths, capture_output=True, check=True).stdout)
cells = {'Title': 'Title', 'Subject': 'Subject', 'Author': 'Author', 'Keywords': 'Keywords',
         'Comments': 'Comments', 'LastAuthor': 'Last author', 'Revision': 'Revision', 'Company': 'Company',
         'Category': 'Category', 'Pages': 'Page count'}
checked = 0
for name, path in zip(names, paths):
    ole = truth[path]['olefile']
    for field, column in cells.items():
        want = str(ole.get(field, ''))
        assert rows[name][column] == want, (name, column, rows[name][column], want)
        checked += 1
assert len(rows) == 4 and checked == 4 * len(cells), (len(rows), checked)
)PY";

// Lists two generated compound files and two made by LibreOffice, then hands the CSV to the Python
// check.
TEST(DocumentListing, CompoundDocumentCellsMatchOlefile) {
    ProgramRunner runner;
    const QString folder = runner.Home() + QStringLiteral("/docs");
    QDir().mkpath(folder);
    // Prefers /usr/bin/python3, the same choice the Python check makes for the oracle.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    const QString made = runner.Home() + QStringLiteral("/made");
    QProcess generator;
    // The generator writes full.doc and cp1251.doc into the made folder; only those two are
    // copied.
    generator.start(python, {QStringLiteral(AM_SOURCE_DIR "/tests/tools/make_compound_files.py"), made});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::copy(made + "/full.doc", folder + "/full.doc"));
    ASSERT_TRUE(QFile::copy(made + "/cp1251.doc", folder + "/cp1251.doc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(AM_SOURCE_DIR "/tests/data/documents/properties.doc"),
                            folder + "/lo.doc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(AM_SOURCE_DIR "/tests/data/documents/properties.xls"),
                            folder + "/lo.xls"));

    const QString out = runner.Home() + QStringLiteral("/docs.csv");
    // The key=value pairs after -c set the options of this run, including the document columns
    // that the check compares.
    const ProgramResult r = runner.Run({"-l",     folder,   out,      "-c",     "1414=1", "1420=",  "1519=0",
                                        "1514=0", "1402=0", "1252=0", "1228=1", "1231=1", "1227=1", "1232=1",
                                        "1268=1", "1270=1", "1271=1", "1593=1", "1229=1", "1230=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess compare;
    compare.start(python, {QStringLiteral("-c"), QStringLiteral("import os\n") + QString::fromUtf8(kCompare),
                           out, folder, QStringLiteral(AM_SOURCE_DIR "/tests/tools/ole_oracle.py")});
    ASSERT_TRUE(compare.waitForFinished(120000));
    // On failure, the check's error output and the whole listing are printed.
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardError().toStdString()
                                     << ReadFile(out).toStdString();
}

} // namespace
