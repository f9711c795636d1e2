/*
 * Tests the workbook template that the writer fills in. One test runs the Python generator twice
 * and checks that the two outputs and the copy in the build tree are byte-identical. The other
 * passes the built template to an embedded Python check and to unzip -t. The check prints every
 * problem it finds as a JSON list, and the test passes only when that list is empty.
 */
#include "tests/support/tool_helpers.h"
#include "tests/support/zip_test_helpers.h"
#include "writers/xlsx/ExcelOutput.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Both paths are fixed at build time by the source and build directory macros.
const QString kGenerator = QStringLiteral(AM_SOURCE_DIR "/scripts/make_excel_template.py");
const QString kBuilt = QStringLiteral(AM_BIN_DIR "/ExcelTemplate.xlsx");

// What the writer needs of the package, checked with Python's zipfile and XML parser. Prints the
// problems found as a JSON list.
const char* const kCheck = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET

path, depths = sys.argv[1], int(sys.argv[2])
problems = []
data = open(path, "rb").read()
if data[-22:-18] != b"PK\x05\x06" or data[-2:] != b"\x00\x00":
    problems.append("the end record is not the last 22 bytes (an archive comment?)")
if b"PK\x06\x06" in data or b"PK\x06\x07" in data:
    problems.append("zip64 records")
z = zipfile.ZipFile(path)
if z.testzip() is not None:
    problems.append("bad entry " + z.testzip())
names = z.namelist()
for absent in ("docProps/core.xml", "xl/worksheets/sheet1.xml"):
    if absent in names:
        problems.append("holds " + absent)
for info in z.infolist():
    if info.extra or info.comment:
        problems.append(info.filename + " has an extra field or comment")

ns = {"ct": "http://schemas.openxmlformats.org/package/2006/content-types",
      "r": "http://schemas.openxmlformats.org/package/2006/relationships",
      "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
types = ET.fromstring(z.read("[Content_Types].xml"))
overrides = {o.get("PartName"): o.get("ContentType") for o in types.findall("ct:Override", ns)}
if not overrides.get("/xl/worksheets/sheet1.xml", "").endswith("spreadsheetml.worksheet+xml"):
    problems.append("sheet content type")
if overrides.get("/docProps/core.xml") != "application/vnd.openxmlformats-package.core-properties+xml":
    problems.append("core properties content type")
rels = {r.get("Type").rsplit("/", 1)[1]: r.get("Target") for r in ET.fromstring(z.read("_rels/.rels"))}
if rels.get("core-properties") != "docProps/core.xml" or rels.get("officeDocument") != "xl/workbook.xml":
    problems.append("package relationships %r" % rels)
sheets = ET.fromstring(z.read("xl/workbook.xml")).findall("m:sheets/m:sheet", ns)
targets = [r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")) if r.get("Type").endswith("/worksheet")]
if len(sheets) != 1 or targets != ["worksheets/sheet1.xml"]:
    problems.append("workbook sheets %d, worksheet targets %r" % (len(sheets), targets))

styles = ET.fromstring(z.read("xl/styles.xml"))
formats = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.findall("m:numFmts/m:numFmt", ns)}
xfs = styles.findall("m:cellXfs/m:xf", ns)
dates = ["yyyy-mm-dd", "yyyy-dd-mm", "dd-mm-yyyy", "mm-dd-yyyy"]
times = ["hh:mm", "hh:mm:ss", "hh:mm:ss.000"]
expected = {}
for d, date in enumerate(dates):
    expected[4 * d + 1] = date
    for t, time in enumerate(times):
        expected[4 * d + 2 + t] = date + " " + time
if len(xfs) != 17 + depths:
    problems.append("%d cell formats, expected %d" % (len(xfs), 17 + depths))
for index, code in expected.items():
    number = int(xfs[index].get("numFmtId"))
    if number < 164 or formats.get(number) != code:
        problems.append("cell format %d: %r (%d), expected %r" % (index, formats.get(number), number, code))
for depth in range(min(depths, len(xfs) - 17)):
    alignment = xfs[17 + depth].find("m:alignment", ns)
    if alignment is None or int(alignment.get("indent", "0")) != depth:
        problems.append("cell format %d: no indent %d" % (17 + depth, depth))
print(json.dumps(problems))
)PY";

} // namespace

// Two fresh runs must match each other and the built copy, so the output depends on neither the
// time nor the run.
TEST(ExcelTemplate, GeneratorGivesTheSameBytesEveryRun) {
    CTestFolder folder;
    const QString first = folder.File(QStringLiteral("a.xlsx"));
    const QString second = folder.File(QStringLiteral("b.xlsx"));
    RunTool(QStringLiteral("python3"), {kGenerator, first});
    RunTool(QStringLiteral("python3"), {kGenerator, second});
    const QByteArray bytes = ReadAllBytes(first);
    // Without this, two failed runs would compare equal as empty files and pass.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(ReadAllBytes(second), bytes);
    EXPECT_EQ(ReadAllBytes(kBuilt), bytes);
}

// The script rejects an archive comment, zip64 records, extra fields and the parts the writer adds
// itself, and it checks content types, relationships and the single sheet. It expects 17 +
// kDepthStyles cell formats: a date format d alone at index 4d + 1 and with time t at 4d + 2 + t,
// each using a custom number format of id 164 or more. For example dd-mm-yyyy (d = 2) with
// hh:mm:ss (t = 1) is format 11. Formats from 17 on must be indented by depth.
TEST(ExcelTemplate, HoldsWhatTheWriterRefersTo) {
    const QByteArray out =
        RunPython(QString::fromUtf8(kCheck), {kBuilt, QString::number(ExcelOutput::kDepthStyles)});
    const QJsonArray problems = QJsonDocument::fromJson(out).array();
    EXPECT_TRUE(problems.isEmpty()) << out.toStdString();
    // Info-ZIP agrees that the package is sound.
    int code = -1;
    const QByteArray test =
        ziptest::RunProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), kBuilt}, QString(), &code);
    EXPECT_EQ(code, 0) << test.toStdString();
}
