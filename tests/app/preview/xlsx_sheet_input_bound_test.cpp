// The preview's sheet reader on workbooks shaped to cost it more than their size: entities a part declares
// for itself, declarations that are slow to take in, long relative paths to the sheet and a sheet that
// claims far more bytes than it holds are read (or refused) within a few seconds and megabytes, measured
// in a child process. Workbooks of the usual kinds still read as before: predefined entities and character
// references are decoded, and a part may start with a byte-order mark, comments or an encoding of its own.
#include "app/window/preview/XlsxSheetReader.h"
#include "model/Globals.h"
#include "tests/support/child_bounds.h"
#include "tests/support/zip_test_helpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vector>

namespace {

// Writes the workbooks of the JSON file argv[1] as ZIP archives: each a path, its parts ([name, text,
// encoding] each; a text may be a list of [text, count], each text repeated count times) and the size its
// sheet claims in its headers, whatever it holds (0: its own).
const char kMakeWorkbooks[] = R"PY(
import sys, json, struct, zipfile
for book in json.load(open(sys.argv[1], encoding='utf-8')):
    with zipfile.ZipFile(book['path'], 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text, encoding in book['parts']:
            if isinstance(text, list):
                text = ''.join(piece * count for piece, count in text)
            z.writestr(name, text.encode(encoding))
    if book['claimed']:
        data = bytearray(open(book['path'], 'rb').read())
        name = b'xl/worksheets/sheet1.xml'
        for sig, fixed, size_at in ((b'PK\x01\x02', 46, 24), (b'PK\x03\x04', 30, 22)):
            i = data.find(sig)
            while i >= 0:
                if data[i + fixed:i + fixed + len(name)] == name:
                    struct.pack_into('<I', data, i + size_at, book['claimed'])
                i = data.find(sig, i + 4)
        open(book['path'], 'wb').write(data)
)PY";

const char kNs[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const char kSheet1[] = "xl/worksheets/sheet1.xml";
const char kStrings[] = "xl/sharedStrings.xml";

QString Workbook() {
    return QStringLiteral("<workbook %1 xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                          "</workbook>")
        .arg(QLatin1String(kNs));
}

QString Relationships(const QString& target) {
    return QStringLiteral(
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
               "2006/relationships/worksheet\" Target=\"%1\"/></Relationships>")
        .arg(target);
}

// A sheet whose cell A1 holds the inline text given (as XML), after the prolog given.
QString Sheet(const QString& text, const QString& prolog = QString()) {
    return prolog +
           QStringLiteral("<worksheet %1><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%2"
                          "</t></is></c></row></sheetData></worksheet>")
               .arg(QLatin1String(kNs), text);
}

// A sheet whose cell A1 shows the first shared string.
QString SharedSheet() {
    return QStringLiteral("<worksheet %1><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                          "</sheetData></worksheet>")
        .arg(QLatin1String(kNs));
}

QString Strings(const QString& text, const QString& prolog = QString()) {
    return prolog + QStringLiteral("<sst %1 count=\"1\" uniqueCount=\"1\"><si><t>%2</t></si></sst>")
                        .arg(QLatin1String(kNs), text);
}

// A document type declaring one entity of 4,000 characters.
QString EntityDeclaration(const char* root) {
    return QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE %1 [<!ENTITY e \"%2\">]>")
        .arg(QLatin1String(root), QString(4000, u'x'));
}

// A document type declaring count attributes of one element, each named by 2,000 letters and a number:
// Qt's parser compares each declaration with all before it, letter by letter.
QString AttributeDeclarations(int count) {
    const QString letters(2000, u'a');
    QString text = QStringLiteral("<!DOCTYPE worksheet [");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<!ATTLIST c %1%2 CDATA \"x\">").arg(letters).arg(i, 5, 10, QLatin1Char('0'));
    return text + QStringLiteral("]>");
}

// Text repeated: each piece count times.
using Pieces = std::vector<std::pair<QString, int>>;

struct Part {
    QString name;
    QString text;
    QString encoding = QStringLiteral("utf-8");
    Pieces pieces = {}; // in place of text when given
};

// A workbook to write and what reading it gives: "read: " and the text of A1, or "refused: " and the
// reason (its start).
struct Book {
    const char* name;
    std::vector<Part> parts; // besides the workbook part and its relationships
    QString target = QStringLiteral("worksheets/sheet1.xml");
    qint64 claimedSize = 0; // of the sheet, in its headers
    QByteArray outcome;
};

class XlsxSheetInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        if (!ziptest::HaveProgram(QStringLiteral("python3")))
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }

    // Writes the workbooks (with one run of Python) and returns their paths.
    std::vector<QString> Make(const std::vector<Book>& books) {
        std::vector<QString> paths;
        QJsonArray list;
        for (const Book& book : books) {
            QJsonArray parts{
                QJsonArray{QStringLiteral("xl/workbook.xml"), Workbook(), QStringLiteral("utf-8")},
                QJsonArray{QStringLiteral("xl/_rels/workbook.xml.rels"), Relationships(book.target),
                           QStringLiteral("utf-8")}};
            for (const Part& p : book.parts) {
                QJsonArray pieces;
                for (const auto& [piece, count] : p.pieces)
                    pieces.append(QJsonArray{piece, count});
                parts.append(QJsonArray{p.name, p.pieces.empty() ? QJsonValue(p.text) : QJsonValue(pieces),
                                        p.encoding});
            }
            paths.push_back(m_dir.filePath(QString::fromUtf8(book.name)));
            list.append(QJsonObject{{QStringLiteral("path"), paths.back()},
                                    {QStringLiteral("parts"), parts},
                                    {QStringLiteral("claimed"), book.claimedSize}});
        }
        const QString json = m_dir.filePath(QStringLiteral("books.json"));
        ziptest::WriteFile(json, QJsonDocument(list).toJson(QJsonDocument::Compact));
        EXPECT_TRUE(ziptest::RunPython(QString::fromUtf8(kMakeWorkbooks), {json}));
        return paths;
    }

    static QByteArray Outcome(const QString& path) {
        CAmXlsxSheetReader sheet;
        QString error;
        if (!sheet.Read(path, &error))
            return "refused: " + error.toUtf8();
        for (const auto& cell : sheet.Cells())
            if (cell.row == 0 && cell.column == 0)
                return "read: " + cell.text.toUtf8();
        return "read: no A1";
    }

    QTemporaryDir m_dir;
};

// Each workbook is at most some 40 KB. Before, a sheet or shared string citing its own 4,000-character
// entity 100,000 times grew to 400 million characters (6 s and 1.6 GB); 6,000 attribute declarations took
// Qt's parser 10 s; a path of 500,000 "a/../" was taken apart one segment per pass over all that followed;
// and a sheet claiming 500 MB had that much reserved before any of it was read. A document type is now
// refused before the parser sees it, a path is resolved in one pass, and room is made as the data arrive.
TEST_F(XlsxSheetInput, CostsBoundedByTheInput) {
    const QByteArray documentType = "It declares a document type";
    const std::vector<Book> books = {
        {.name = "sheet-entity.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("&e;").repeated(100000), EntityDeclaration("worksheet"))}},
         .outcome = "refused: The worksheet is damaged: " + documentType},
        {.name = "strings-entity.xlsx",
         .parts = {{kSheet1, SharedSheet()},
                   {kStrings, Strings(QStringLiteral("&e;").repeated(100000), EntityDeclaration("sst"))}},
         .outcome = "refused: The shared strings are damaged: " + documentType},
        {.name = "attribute-declarations.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("found"), AttributeDeclarations(6000))}},
         .outcome = "refused: The worksheet is damaged: " + documentType},
        {.name = "relative-path.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("found"))}},
         .target = QStringLiteral("worksheets/") + QStringLiteral("a/../").repeated(500000) +
                   QStringLiteral("sheet1.xml"),
         .outcome = "read: found"},
        {.name = "claimed-size.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("found"))}},
         .claimedSize = 500000000,
         .outcome = "read: found"},
    };
    const std::vector<QString> paths = Make(books);
    for (size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(books[i].name);
        const QString& path = paths[i];
        EXPECT_LT(QFileInfo(path).size(), 48 * 1024);
        const BoundedRun run = RunBoundedInChild([&path] { return Outcome(path); }, 5, 256);
        EXPECT_TRUE(run.finished) << "signal " << run.signal << ", exit code " << run.exitCode;
        EXPECT_TRUE(run.report.startsWith(books[i].outcome)) << run.report.left(300).toStdString();
        if (run.finished) {
            EXPECT_LT(run.peakRiseKiB, 64 * 1024);
        }
    }
}

// Document types are refused wherever they stand before the root element and whatever they declare, and
// so are encodings other than UTF-8 and UTF-16 (in which a document type may hide); entities the format
// predefines and character references are decoded, and prologs of the usual kinds are read.
TEST_F(XlsxSheetInput, PrologsAndReferences) {
    const QString references = QStringLiteral("&amp;&lt;&gt;&quot;&apos;&#x41;&#66;&#x1F600;");
    const QByteArray decoded = QStringLiteral(u"&<>\"'AB\U0001F600").toUtf8();
    const QString text = QStringLiteral(u"caf\u00e9 \u65e5\u672c");
    const QByteArray refused = "refused: The worksheet is damaged: It declares a document type";
    const QString utf16 = QStringLiteral("utf-16");
    const std::vector<Book> books = {
        {.name = "references.xlsx", .parts = {{kSheet1, Sheet(references)}}, .outcome = "read: " + decoded},
        {.name = "shared-references.xlsx",
         .parts = {{kSheet1, SharedSheet()}, {kStrings, Strings(references)}},
         .outcome = "read: " + decoded},
        {.name = "bom-comment-pi.xlsx",
         .parts = {{kSheet1,
                    QStringLiteral(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<!-- <!DOCTYPE x> --><?pi <!DOCTYPE x>?>\r\n") +
                        Sheet(text)}},
         .outcome = "read: " + text.toUtf8()},
        {.name = "utf16.xlsx",
         .parts = {{kSheet1, Sheet(text, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")),
                    utf16}},
         .outcome = "read: " + text.toUtf8()},
        // Only the encodings a workbook is written in are read.
        {.name = "latin1.xlsx",
         .parts = {{kSheet1,
                    Sheet(text.left(4), QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")),
                    QStringLiteral("latin-1")}},
         .outcome = "refused: The worksheet is damaged: It is not written in UTF-8 or UTF-16"},
        {.name = "doctype.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("x"), QStringLiteral("<!DOCTYPE worksheet>"))}},
         .outcome = refused},
        {.name = "doctype-after-comment.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("x"),
                                   QStringLiteral(
                                       "<?xml version=\"1.0\"?><!-- a -->\n<!DOCTYPE w SYSTEM \"w.dtd\">"))}},
         .outcome = refused},
        {.name = "doctype-utf16.xlsx",
         .parts = {{kSheet1, Sheet(QStringLiteral("x"), QStringLiteral("<!DOCTYPE worksheet []>")), utf16}},
         .outcome = refused},
        // "+ADw-" is "<" in UTF-7: the document type shows only in the encoding the declaration names.
        {.name = "doctype-utf7.xlsx",
         .parts = {{kSheet1,
                    Sheet(QStringLiteral("x"), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-7\"?>"
                                                              "+ADw-!DOCTYPE worksheet>"))}},
         .outcome = "refused: The worksheet is damaged: It is not written in UTF-8 or UTF-16"},
    };
    const std::vector<QString> paths = Make(books);
    for (size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(books[i].name);
        const QByteArray outcome = Outcome(paths[i]);
        EXPECT_TRUE(outcome.startsWith(books[i].outcome)) << outcome.toStdString();
    }
}

// Shapes each under 1 MB as a workbook that cost Qt's reader minutes or gigabytes: a document type inside the
// root citing its entity 100,000 times, the same through UTF-7 200,000 times, 50,000 attributes on one
// element, 100,000 levels each declaring a namespace, 64 MiB of blanks, ten million empty cells (which
// inflate, like the last sheet, far beyond the archive's size). Each is refused within a few seconds and
// megabytes (before, the first ran out of memory); a sheet read up to its last row that can be shown is read
// no further.
TEST_F(XlsxSheetInput, ShapesCostlierThanTheirSizeAreRefused) {
    const QByteArray damaged = "refused: The worksheet is damaged: ";
    const QString head =
        QStringLiteral("<worksheet %1><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>"
                       "<t>found</t></is></c></row>")
            .arg(QLatin1String(kNs));
    const QString tail = QStringLiteral("</sheetData></worksheet>");
    QString attributes;
    for (int i = 0; i < 50000; ++i)
        attributes += QStringLiteral(" a%1=\"1\"").arg(i);
    QString namespaces;
    for (int i = 0; i < 100000; ++i)
        namespaces += QStringLiteral("<a xmlns:p%1=\"u\">").arg(i);
    const auto sheet = [](const Pieces& pieces) {
        return std::vector<Part>{{kSheet1, QString(), "utf-8", pieces}};
    };
    const std::vector<Book> books = {
        {.name = "doctype-in-root.xlsx",
         .parts = sheet({{QStringLiteral("<worksheet><!DOCTYPE x [<!ENTITY e \"") + QString(4000, u'X') +
                              QStringLiteral("\">]><sheetData><row><c t=\"inlineStr\"><is><t>"),
                          1},
                         {QStringLiteral("&e;"), 100000},
                         {QStringLiteral("</t></is></c></row></sheetData></worksheet>"), 1}}),
         .outcome = damaged + "It declares a document type"},
        {.name = "utf7-entity.xlsx",
         .parts =
             sheet({{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-7\"?><worksheet>+ADw-!DOCTYPE x "
                                    "+AFs-+ADw-!ENTITY e +ACI-") +
                         QString(4000, u'X') + QStringLiteral("+ACI-+AD4-+AF0-+AD4-+ADw-a+AD4-"),
                     1},
                    {QStringLiteral("+ACY-e+ADs-"), 200000},
                    {QStringLiteral("+ADw-/a+AD4-</worksheet>"), 1}}),
         .outcome = damaged + "It is not written in UTF-8 or UTF-16"},
        {.name = "attributes.xlsx",
         .parts = sheet({{QStringLiteral("<worksheet") + attributes + QStringLiteral("/>"), 1}}),
         .outcome = damaged + "An element of it has more attributes"},
        {.name = "namespace-nesting.xlsx",
         .parts = sheet({{namespaces, 1}, {QStringLiteral("</a>"), 100000}}),
         .outcome = damaged + "It declares more namespaces"},
        {.name = "blanks.xlsx",
         .parts = sheet({{head, 1}, {QStringLiteral(" "), 64 << 20}, {tail, 1}}),
         .outcome = damaged + "It holds a tag, text or comment longer"},
        {.name = "empty-cells.xlsx",
         .parts = sheet({{head + QStringLiteral("<row r=\"2\">"), 1},
                         {QStringLiteral("<c/>"), 10000000},
                         {QStringLiteral("</row>") + tail, 1}}),
         .outcome = "refused: The part \"xl/worksheets/sheet1.xml\" is too large to show."},
        {.name = "inflates-far.xlsx",
         .parts = sheet({{head, 1}, {QStringLiteral("<row><c><v>1</v></c></row>"), 400000}, {tail, 1}}),
         .outcome = "refused: The part \"xl/worksheets/sheet1.xml\" is too large to show."},
        {.name = "past-last-row.xlsx",
         .parts = sheet({{head + QStringLiteral("<row r=\"1048577\"><c><v>1</v></c></row>"), 1},
                         {QStringLiteral("<row><c><v>1</v></c></row>"), 1000},
                         {QStringLiteral("</damaged>"), 1}}),
         .outcome = "read: found"},
    };
    const std::vector<QString> paths = Make(books);
    for (size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(books[i].name);
        const QString& path = paths[i];
        EXPECT_LT(QFileInfo(path).size(), 1024 * 1024);
        const BoundedRun run = RunBoundedInChild([&path] { return Outcome(path); }, 5, 256);
        EXPECT_TRUE(run.finished) << "signal " << run.signal << ", exit code " << run.exitCode;
        EXPECT_TRUE(run.report.startsWith(books[i].outcome)) << run.report.left(300).toStdString();
        if (run.finished) {
            EXPECT_LT(run.peakRiseKiB, 64 * 1024);
        }
    }
}

} // namespace
