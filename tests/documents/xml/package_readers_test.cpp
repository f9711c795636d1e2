/*
 * Tests the package readers for OOXML, ODF, EPUB and FB2, plain and zipped. Each test first
 * registers its archives with ZipBatch and builds them all in one make_zip.py run. It then asks
 * document_fields.py, in one run, for the fields exiftool or its own XML reader sees, and compares
 * them key by key with FieldsOf of what each reader filled. ProblemContext collects what readers
 * report. The tests check that damaged parts leave a record untouched, that hostile XML loses only
 * its own part with the file and part named, and that UTF-16 parts read the same as their UTF-8
 * twins.
 */
#include "documents/xml/PackageReaders.h"
#include "model/DocumentProperties.h"
#include "model/ReadContext.h"
#include "platform/FileTime.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>

namespace {

using Reader = bool (*)(const QString&, DocumentProperties&, const CAmReadContext&);

// A read context that keeps the problems reported to it, as "path: reason".
class ProblemContext {
public:
    // The callback captures this, so the object must stay where it was built; each test keeps it
    // on the stack for as long as readers use it.
    ProblemContext() {
        m_context.SetProblemReport(
            [this](const QString& path, const QString& reason) { m_problems << path + ": " + reason; });
    }
    // Readers take the context as *context.
    const CAmReadContext& operator*() const { return m_context; }
    const QStringList& Problems() const { return m_problems; }

private:
    CAmReadContext m_context;
    QStringList m_problems;
};

// The macro is a string literal joined to the path. The trailing slash lets script names be
// appended directly.
const QString kTools = QStringLiteral(AM_SOURCE_DIR "/tests/tools/");
const QString kData = QStringLiteral(AM_TEST_DATA "/documents/");

// Dates without a zone are local time to the date parser: the comparisons run in UTC.
class UtcZone : public ::testing::Environment {
public:
    // Overwrites TZ and calls tzset so that the C library's local time is UTC before any test
    // runs.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
// gtest takes ownership of the environment; the pointer exists only so that the registration runs
// during static initialization.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcZone);

// Zero means the time is absent and stays 0 to match the tool's 0 instead of becoming a large
// negative count. Integer division drops fractions of a second.
qint64 UnixSeconds(FileTime time) {
    return time == 0 ? 0 : (time - 116444736000000000LL) / 10000000;
}

// Gives a pair [present, value]; for example {720, 1} becomes [true, 720], and an absent {0, 0}
// becomes [false, 0].
QJsonArray Count(const OptionalInt32& value) {
    return {value.m_bPresent != 0, value.m_nValue};
}

// The record in the shape tests/tools/document_fields.py prints.
QJsonObject FieldsOf(const DocumentProperties& p) {
    // The keys must be exactly the names the script prints, because ExpectSameFields looks each of
    // the tool's keys up here. A missing key gives an undefined value and fails.
    return {{"Title", p.m_strTitle},
            {"Subject", p.m_strSubject},
            {"Author", p.m_strAuthor},
            {"Keywords", p.m_strKeywords},
            {"Comments", p.m_strComments},
            {"Template", p.m_strTemplate},
            {"LastAuthor", p.m_strLastAuthor},
            {"Revision", p.m_strRevision},
            {"Manager", p.m_strManager},
            {"Company", p.m_strCompany},
            {"Application", p.m_strAppName},
            {"Category", p.m_strCategory},
            {"LastPrinted", UnixSeconds(p.m_ftLastPrinted)},
            {"Created", UnixSeconds(p.m_ftCreated)},
            {"LastSaved", UnixSeconds(p.m_ftLastSaved)},
            {"EditTime", Count(p.m_editTime)},
            {"Pages", Count(p.m_pageCount)},
            {"Words", Count(p.m_wordCount)},
            {"Characters", Count(p.m_charCount)},
            {"Security", Count(p.m_security)}};
}

// The fields each tool sees, keyed by file: one run for all files (kind, file, kind, file ...).
QJsonObject ToolFields(const QStringList& kindsAndFiles) {
    // A single interpreter run handles every kind and file pair; its JSON output is keyed by the
    // file path as passed.
    const QByteArray out =
        RunTool(QStringLiteral("python3"), QStringList{kTools + "document_fields.py"} + kindsAndFiles);
    // Output that is not JSON gives an empty object, which the assertion in ExpectSameFields then
    // catches.
    return QJsonDocument::fromJson(out).object();
}

// Every field the tool reports must be what the reader filled.
void ExpectSameFields(const QJsonObject& expected, const QJsonObject& actual, const QString& file,
                      const QStringList& skip = {}) {
    // Otherwise an empty result from the tool would pass with nothing compared.
    ASSERT_FALSE(expected.isEmpty()) << file.toStdString();
    // Only the keys the tool prints are checked, so fields the reader fills but the tool omits go
    // unchecked. Keys in skip are ignored.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (skip.contains(it.key()))
            continue;
        // Each value is wrapped in an array because QJsonDocument serializes only arrays and
        // objects.
        EXPECT_EQ(actual.value(it.key()), it.value())
            << file.toStdString() << " field " << it.key().toStdString() << ": reader "
            << QJsonDocument(QJsonArray{actual.value(it.key())}).toJson(QJsonDocument::Compact).toStdString()
            << ", tool "
            << QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact).toStdString();
    }
}

// Archives to make with one run of the generator.
class ZipBatch {
public:
    // Keeps a reference, so the folder must outlive the batch.
    explicit ZipBatch(const CTestFolder& folder) : m_folder(folder) {}
    // Only records the entries. Nothing is written until Make runs, and adding the same name again
    // replaces the earlier entries.
    QString Add(const QString& name, const QJsonArray& entries) {
        const QString path = m_folder.File(name);
        m_archives.insert(path, entries);
        return path;
    }
    // Writes every recorded archive in one run of the generator. It must come before any path that
    // Add returned is read.
    void Make() {
        RunTool(QStringLiteral("python3"),
                {kTools + "make_zip.py", "--many",
                 QString::fromUtf8(QJsonDocument(m_archives).toJson(QJsonDocument::Compact))});
    }

private:
    const CTestFolder& m_folder;
    QJsonObject m_archives;
};

QJsonObject Text(const QString& name, const QString& text) {
    return {{"name", name}, {"text", text}};
}
// Hex keeps bytes that are not UTF-8, such as Windows-1251 or UTF-16, intact through the JSON
// text.
QJsonObject Bytes(const QString& name, const QByteArray& bytes) {
    return {{"name", name}, {"hex", QString::fromLatin1(bytes.toHex())}};
}

QString Core(const QString& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
           "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/"
           "terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           body + "</cp:coreProperties>";
}

QString App(const QString& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties xmlns=\"http://"
           "schemas.openxmlformats.org/officeDocument/2006/extended-properties\">" +
           body + "</Properties>";
}

QString Meta(const QString& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta xmlns:office=\"urn:oasis:names:"
           "tc:opendocument:xmlns:office:1.0\" xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\"><office:meta>" +
           body + "</office:meta></office:document-meta>";
}

// An empty content-types part for the OOXML archives that carry one; archives made elsewhere here
// leave it out.
const QJsonObject kContentTypes = Text("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://"
                                                              "schemas.openxmlformats.org/package/2006/"
                                                              "content-types\"/>");

} // namespace

TEST(PackageReaders, FieldsMatchExiftool) {
    CTestFolder folder;
    ZipBatch zips(folder);
    // Two dc:creator elements and a title with line breaks and trailing spaces; the checks below
    // expect "Ann Author, Bob Builder" and "First line second line".
    const QString fullCore =
        Core("<dc:title>First line\nsecond line  \n</dc:title><dc:subject>Subject</dc:subject>"
             "<dc:creator>Ann Author</dc:creator><dc:creator>Bob Builder</dc:creator>"
             "<cp:keywords>alpha, beta</cp:keywords><dc:description>Described</dc:description>"
             "<cp:lastModifiedBy>Carl</cp:lastModifiedBy><cp:revision>12</cp:revision>"
             "<cp:category>Reports</cp:category><cp:contentStatus>Final</cp:contentStatus>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>"
             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2021-02-03T04:05:06Z</dcterms:modified>"
             "<cp:lastPrinted>2022-03-04T05:06:07Z</cp:lastPrinted>");
    // The test expects m_editTime of 720 from TotalTime 12, so a minute counts as sixty. &amp;
    // must come back as a single ampersand.
    const QString fullApp =
        App("<Template>Normal.dotm</Template><TotalTime>12</TotalTime><Pages>3</Pages>"
            "<Words>456</Words><Characters>7890</Characters><Application>Microsoft Office "
            "Word</Application><DocSecurity>2</DocSecurity><Manager>Meg</Manager>"
            "<Company>Acme &amp; Sons</Company>");
    const QString full = zips.Add(
        "full.docx", {kContentTypes, Text("docProps/core.xml", fullCore), Text("docProps/app.xml", fullApp)});
    const QString noApp = zips.Add(
        "no-app.xlsx", {kContentTypes, Text("docProps/core.xml", Core("<dc:title>Only core</dc:title>"))});
    // An app part without TotalTime, which must leave the editing time absent.
    const QString noTotal =
        zips.Add("no-total.pptx", {kContentTypes, Text("docProps/core.xml", Core("<dc:title>T</dc:title>")),
                                   Text("docProps/app.xml", App("<Pages>1</Pages>"))});
    // PT1M1.5S must give 61, with the half second dropped. An empty word-count attribute must
    // leave the count absent.
    const QString fraction =
        zips.Add("fraction.odt",
                 {Text("mimetype", "application/vnd.oasis.opendocument.text"),
                  Text("meta.xml",
                       Meta("<dc:title>Half</dc:title><meta:editing-duration>PT1M1.5S</meta:editing-duration>"
                            "<meta:document-statistic meta:page-count=\"4\" meta:word-count=\"\"/>"))});

    // Every archive in the table must exist before the tool runs.
    zips.Make();
    struct Case {
        QString file;
        Reader reader;
        QStringList skip;
    };
    const Case cases[] = {
        // exiftool reports the custom property "Category" of LibreOffice's docx under the same name
        {kData + "props.docx", ReadOoxmlProperties, {"Category"}},
        {kData + "props.xlsx", ReadOoxmlProperties, {}},
        {kData + "props.pptx", ReadOoxmlProperties, {}},
        {kData + "props.odt", ReadOdfProperties, {}},
        {kData + "props.ods", ReadOdfProperties, {}},
        {full, ReadOoxmlProperties, {}},
        {noApp, ReadOoxmlProperties, {}},
        {noTotal, ReadOoxmlProperties, {}},
        {fraction, ReadOdfProperties, {}},
    };
    QStringList request;
    for (const Case& c : cases)
        request << "exiftool" << c.file;
    const QJsonObject expected = ToolFields(request);
    // One context for every read, so the final check covers all of them.
    ProblemContext context;
    for (const Case& c : cases) {
        DocumentProperties properties;
        // The tool's object is looked up by the path exactly as it was passed in the request.
        EXPECT_TRUE(c.reader(c.file, properties, *context)) << c.file.toStdString();
        ExpectSameFields(expected.value(c.file).toObject(), FieldsOf(properties), c.file, c.skip);
    }

    // What the table checks, spelled out for the cases the readers' rules single out.
    DocumentProperties p;
    ASSERT_TRUE(ReadOoxmlProperties(full, p, *context));
    EXPECT_EQ(p.m_strAuthor, "Ann Author, Bob Builder");
    EXPECT_EQ(p.m_strTitle, "First line second line");
    EXPECT_EQ(p.m_editTime, (OptionalInt32{720, 1}));
    DocumentProperties q;
    ASSERT_TRUE(ReadOoxmlProperties(noTotal, q, *context));
    EXPECT_EQ(q.m_editTime, (OptionalInt32{0, 0}));
    DocumentProperties r;
    // Set beforehand, to show that the ODF read leaves security absent after reading this file.
    r.m_security.Set(5);
    ASSERT_TRUE(ReadOdfProperties(fraction, r, *context));
    EXPECT_EQ(r.m_editTime, (OptionalInt32{61, 1}));
    EXPECT_EQ(r.m_security.m_bPresent, 0);
    EXPECT_EQ(r.m_wordCount, (OptionalInt32{0, 0}));
    EXPECT_EQ(context.Problems(), QStringList());
}

namespace {

QByteArray Windows1251(const QString& text) {
    return RunTool(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "WINDOWS-1251"}, text.toUtf8());
}

// %1 is the declared encoding and %2 is extra content for document-info. The second author has
// only a first name, and the test expects the authors as "Лев, Ann Толстой". The annotation holds
// an empty-line element and a paragraph of only spaces, and the expected comment keeps only the
// two paragraphs, joined by a space.
const QString kFb2 =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                   "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                   "xmlns:l=\"http://www.w3.org/1999/xlink\">"
                   "<description><title-info><genre>sf_history</genre><genre>prose</genre>"
                   "<author><first-name>Лев</first-name><last-name>Толстой</last-name></author>"
                   "<author><first-name>Ann</first-name></author>"
                   "<book-title>Война и мир</book-title>"
                   "<annotation><p>Первый абзац.</p><p>Second <emphasis>emphasised</emphasis> one.</p>"
                   "<empty-line/><p>  </p></annotation>"
                   "<date value=\"1869-01-01\">1869</date></title-info>"
                   "<document-info><program-used>FB Editor</program-used>%2</document-info></description>"
                   "<body><section><p>Text</p></section></body></FictionBook>\n");

} // namespace

TEST(PackageReaders, BooksMatchAnXmlReaderOfTheirOwn) {
    CTestFolder folder;
    ZipBatch zips(folder);
    // Three forms of the document date: a value attribute, text only, and empty.
    const QString withDate = kFb2.arg("windows-1251", "<date value=\"2010-05-06\">6 May 2010</date>");
    const QString textDate = kFb2.arg("windows-1251", "<date>2011-07-08</date>");
    const QString noDate = kFb2.arg("windows-1251", "<date></date>");
    const QString utf8 = kFb2.arg("UTF-8", "");

    const QString plain1251 = folder.File("war.fb2");
    WriteAllBytes(plain1251, Windows1251(withDate));
    const QString plainTextDate = folder.File("text-date.fb2");
    WriteAllBytes(plainTextDate, Windows1251(textDate));
    const QString plainUtf8 = folder.File("utf8.fb2");
    WriteAllBytes(plainUtf8, utf8.toUtf8());
    // Stored as bytes, because Windows-1251 text would not survive as a JSON string.
    const QString zipped1251 = zips.Add("war.fb2.zip", {Bytes("war.fb2", Windows1251(withDate))});
    // An entry in a subfolder with an upper-case extension, still read as the book.
    const QString zippedNoDate = zips.Add("nodate.fb2.zip", {Bytes("book/x.FB2", Windows1251(noDate))});

    const QString opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
        "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">%1</metadata>"
        "</package>";
    // Two package documents, where the one whose path sorts first is expected: "B" sorts before
    // "c", so OEBPS/Book.opf is chosen.
    const QString epub = zips.Add(
        "book.epub",
        {Text("mimetype", "application/epub+zip"),
         Text("OEBPS/content.opf", opf.arg("<dc:title>Second OPF</dc:title><dc:creator>Nobody</dc:creator>")),
         Text(
             "OEBPS/Book.opf",
             opf.arg("<dc:title>Chosen\nbook</dc:title><dc:creator>Mary Shelley</dc:creator><dc:creator>Percy"
                     "</dc:creator><dc:subject>Gothic</dc:subject><dc:description>A tale</dc:description>"
                     "<dc:contributor>Calibre (6.13)</dc:contributor><dc:date>1818-01-01T00:00:00+00:00"
                     "</dc:date>"))});

    zips.Make();
    struct Case {
        QString file;
        QString kind;
        Reader reader;
    };
    // The kind picks the reader the script uses for each file.
    const Case cases[] = {
        {plain1251, "fb2", ReadFb2Properties},       {plainTextDate, "fb2", ReadFb2Properties},
        {plainUtf8, "fb2", ReadFb2Properties},       {zipped1251, "fb2", ReadFb2ZipProperties},
        {zippedNoDate, "fb2", ReadFb2ZipProperties}, {epub, "epub", ReadEpubProperties},
    };
    QStringList request;
    for (const Case& c : cases)
        request << c.kind << c.file;
    const QJsonObject expected = ToolFields(request);
    ProblemContext context;
    for (const Case& c : cases) {
        DocumentProperties properties;
        EXPECT_TRUE(c.reader(c.file, properties, *context)) << c.file.toStdString();
        ExpectSameFields(expected.value(c.file).toObject(), FieldsOf(properties), c.file);
    }

    DocumentProperties p;
    ASSERT_TRUE(ReadFb2ZipProperties(zipped1251, p, *context));
    EXPECT_EQ(p.m_strTitle, u"Война и мир"_qs);
    EXPECT_EQ(p.m_strAuthor, u"Лев, Ann Толстой"_qs);
    EXPECT_EQ(p.m_strComments, u"Первый абзац. Second emphasised one."_qs);
    DocumentProperties e;
    ASSERT_TRUE(ReadEpubProperties(epub, e, *context));
    EXPECT_EQ(e.m_strTitle, "Chosen book"); // "OEBPS/Book.opf" sorts before "OEBPS/content.opf"
    EXPECT_EQ(context.Problems(), QStringList());
}

// Each case returns false and keeps fields set beforehand. An absent part or a non-archive reports
// nothing, while a part that is present but unreadable reports exactly one problem.
TEST(PackageReaders, MissingOrDamagedPartsAssignNothing) {
    CTestFolder folder;
    ZipBatch zips(folder);
    const QString notZip = folder.File("not.docx");
    WriteAllBytes(notZip, "plain text, not an archive");
    // An archive whose only entry is a mimetype of "x", with no part any reader looks for.
    const QString empty = zips.Add("empty.odt", {Text("mimetype", "x")});
    // A core part whose root is never closed.
    const QString broken = zips.Add("broken.docx", {Text("docProps/core.xml", "<cp:coreProperties>")});
    // The generator's bad_crc flag stores a wrong checksum, and method picks bzip2 compression
    // instead of the usual one.
    const QString badCrc = zips.Add(
        "crc.epub",
        {QJsonObject{{"name", "a.opf"}, {"text", "<package><metadata/></package>"}, {"bad_crc", true}}});
    const QString bzip = zips.Add(
        "bz.fb2.zip", {QJsonObject{{"name", "a.fb2"}, {"text", "<FictionBook/>"}, {"method", "bzip2"}}});
    const QString badFb2 = folder.File("bad.fb2");
    WriteAllBytes(badFb2, "<FictionBook><description>");
    zips.Make();

    // A part that is there but not read is a problem of the file; a part that is not there is none.
    struct Case {
        QString file;
        Reader reader;
        QString problem; // the start of the one problem reported, empty for none
    };
    const Case cases[] = {
        {notZip, ReadOoxmlProperties, {}},
        {notZip, ReadOdfProperties, {}},
        {notZip, ReadEpubProperties, {}},
        {notZip, ReadFb2ZipProperties, {}},
        {folder.File("missing.fb2"), ReadFb2Properties, {}},
        {empty, ReadOdfProperties, {}},
        {empty, ReadOoxmlProperties, {}},
        {empty, ReadEpubProperties, {}},
        {empty, ReadFb2ZipProperties, {}},
        {broken, ReadOoxmlProperties, broken + ": docProps/core.xml: line 1: no element found"},
        {badCrc, ReadEpubProperties, badCrc + ": a.opf: damaged"},
        {bzip, ReadFb2ZipProperties, bzip + ": a.fb2: damaged or packed in a method not read"},
        {badFb2, ReadFb2Properties, badFb2 + ": line 1: no element found"},
    };
    // A fresh context per case, so Problems holds only what this one read reported.
    for (const Case& c : cases) {
        DocumentProperties properties;
        // Values set beforehand, which a failed read must leave unchanged.
        properties.m_strTitle = "kept";
        properties.m_pageCount.Set(9);
        ProblemContext context;
        EXPECT_FALSE(c.reader(c.file, properties, *context)) << c.file.toStdString();
        EXPECT_EQ(properties.m_strTitle, "kept") << c.file.toStdString();
        EXPECT_EQ(properties.m_pageCount, (OptionalInt32{9, 1})) << c.file.toStdString();
        if (c.problem.isEmpty()) {
            EXPECT_EQ(context.Problems(), QStringList()) << c.file.toStdString();
        } else {
            ASSERT_EQ(context.Problems().size(), 1) << c.file.toStdString();
            // Only the start is compared, because the message may go on past it.
            EXPECT_TRUE(context.Problems().front().startsWith(c.problem))
                << context.Problems().front().toStdString() << " vs " << c.problem.toStdString();
        }
    }
}

namespace {

// A DOCX of the two property parts, made from files: parts too large for a command line.
QString MakeDocx(const CTestFolder& folder, const QString& name, const QString& core, const QString& app) {
    // Writes the two parts to side files and zips them with Python's zipfile using deflate. The
    // archive has no content-types part.
    const QString path = folder.File(name);
    WriteAllBytes(path + ".core", core.toUtf8());
    WriteAllBytes(path + ".app", app.toUtf8());
    RunTool(QStringLiteral("python3"), {"-c",
                                        "import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    z.write(sys.argv[2], 'docProps/core.xml')\n"
                                        "    z.write(sys.argv[3], 'docProps/app.xml')\n",
                                        path, path + ".core", path + ".app"});
    return path;
}

} // namespace

TEST(PackageReaders, HostileShapesAreReadInOnePassOrRefusedWithTheFileNamed) {
    CTestFolder folder;
    const QString app = App("<Company>Kept</Company>");
    QString attributes;
    // Twenty thousand empty attributes, spliced into the root's start tag by replace.
    for (int i = 0; i < 20000; ++i)
        attributes += QStringLiteral(" a%1=\"\"").arg(i);
    const QString manyAttributes =
        MakeDocx(folder, "attributes.docx",
                 Core("<dc:title>Many</dc:title>")
                     .replace("<cp:coreProperties ", "<cp:coreProperties" + attributes + " "),
                 app);
    const QString manyElements = MakeDocx(
        folder, "elements.docx", Core("<dc:title>Many</dc:title>" + QString("<e/>").repeated(200000)), app);
    const QString deep = MakeDocx(
        folder, "deep.docx",
        Core("<dc:title>Deep</dc:title>" + QString("<e>").repeated(10000) + QString("</e>").repeated(10000)),
        app);
    const QString entities =
        MakeDocx(folder, "entities.docx",
                 "<!DOCTYPE cp:coreProperties [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                 "<cp:coreProperties><dc:title>&b;</dc:title></cp:coreProperties>",
                 app);
    const QString twice =
        MakeDocx(folder, "twice.docx",
                 "<cp:coreProperties x=\"1\" x=\"2\"><dc:title>T</dc:title></cp:coreProperties>", app);

    // The shapes real files have not are read in one pass: the title as exiftool reads it.
    const QJsonObject expected = ToolFields({"exiftool", manyAttributes, "exiftool", manyElements});
    for (const QString& file : {manyAttributes, manyElements}) {
        ProblemContext context;
        DocumentProperties p;
        EXPECT_TRUE(ReadOoxmlProperties(file, p, *context));
        EXPECT_EQ(p.m_strTitle, "Many");
        EXPECT_EQ(p.m_strCompany, "Kept");
        EXPECT_EQ(expected.value(file).toObject().value("Title").toString(), p.m_strTitle);
        EXPECT_EQ(context.Problems(), QStringList());
    }
    // Shapes the reader refuses cost the part, not the rest of the record, and name the file and part.
    const struct {
        QString file;
        QString problem;
    } refused[] = {
        {deep, deep + ": docProps/core.xml: line 2: elements nested too deep"},
        {entities,
         entities + ": docProps/core.xml: line 1: a document type declaration with declarations of its own"},
        {twice, twice + ": docProps/core.xml: line 1: duplicate attribute"},
    };
    for (const auto& r : refused) {
        ProblemContext context;
        DocumentProperties p;
        p.m_strTitle = "kept";
        // The read still succeeds: the core part is lost, the title keeps its old value, and
        // Company still comes from app.xml.
        EXPECT_TRUE(ReadOoxmlProperties(r.file, p, *context)) << r.file.toStdString();
        EXPECT_EQ(p.m_strTitle, "kept");
        EXPECT_EQ(p.m_strCompany, "Kept");
        EXPECT_EQ(context.Problems(), QStringList{r.problem});
    }
}

namespace {

// Serializes a whole record, so a mismatch prints both records in full.
std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A form a writer may give a part: UTF-8, or UTF-16 of either byte order, with a byte-order mark or
// with only the declaration to show it.
struct PartForm {
    const char* name;
    bool utf16;
    bool bigEndian;
    bool mark;
};
constexpr PartForm kUtf8Part{"UTF-8", false, false, false};
constexpr PartForm kUtf16LeMarked{"UTF-16LE with a mark", true, false, true};
constexpr PartForm kUtf16BeMarked{"UTF-16BE with a mark", true, true, true};
constexpr PartForm kUtf16LeDeclared{"UTF-16LE, declared", true, false, false};
constexpr PartForm kUtf16BeDeclared{"UTF-16BE, declared", true, true, false};

// The bytes of a part written as UTF-8 (its declaration naming "UTF-8") in the given form; a UTF-16
// form declares "UTF-16".
QByteArray PartBytes(QString text, const PartForm& form) {
    // The UTF-8 form returns the text unchanged, with its declaration as written.
    if (!form.utf16)
        return text.toUtf8();
    // The declaration is rewritten to say UTF-16; the "declared" forms have only this to mark
    // their encoding.
    text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
    // U+FEFF becomes the byte-order mark once encoded.
    if (form.mark)
        text.prepend(QChar(0xFEFF));
    return QByteArray::fromStdString(Utf16Bytes(text.toStdU16String(), form.bigEndian));
}

} // namespace

TEST(PackageReaders, Utf16PartsGiveWhatTheirUtf8TwinsGive) {
    CTestFolder folder;
    ZipBatch zips(folder);
    // The title includes a character outside the Basic Multilingual Plane, which UTF-16 stores as
    // a surrogate pair, and an ampersand that the parts write as &amp;.
    const QString title = u"Tïtle ✓ 𝄞 & co"_qs;
    const QString core =
        Core("<dc:title>Tïtle ✓ 𝄞 &amp; co</dc:title><dc:creator>Ann Äuthor</dc:creator>"
             "<dc:creator>Bob</dc:creator><cp:keywords>k1</cp:keywords><dcterms:created xsi:type=\"dcterms:"
             "W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>");
    const QString app = App("<Pages>3</Pages><TotalTime>2</TotalTime><Company>Acme</Company>");
    const QString meta =
        Meta("<dc:title>Tïtle ✓ 𝄞 &amp; co</dc:title><meta:initial-creator>Ann Äuthor, Bob"
             "</meta:initial-creator><meta:creation-date>2020-01-02T03:04:05Z</meta:creation-date>"
             "<meta:document-statistic meta:page-count=\"3\"/>");
    const QString opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
        "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Tïtle ✓ 𝄞 &amp; "
        "co</dc:title><dc:creator>Ann Äuthor</dc:creator><dc:creator>Bob</dc:creator>"
        "<dc:date>2020-01-02T03:04:05Z</dc:date></metadata></package>";
    const QString fb2 = kFb2.arg("UTF-8", "");

    constexpr PartForm forms[] = {kUtf8Part, kUtf16LeMarked, kUtf16BeMarked, kUtf16LeDeclared,
                                  kUtf16BeDeclared};
    // Each format writes its file of a given name with its part in a given form.
    using Make = std::function<QString(const QString& name, const PartForm& form)>;
    // Turns an entries builder into a Make that adds an archive to the batch. It captures zips by
    // reference, so every Make must run while zips exists and before zips.Make().
    const auto package = [&zips](std::function<QJsonArray(const PartForm&)> entries) -> Make {
        return [&zips, entries](const QString& name, const PartForm& form) {
            return zips.Add(name, entries(form));
        };
    };
    struct Format {
        QString name;
        Reader reader;
        QString expectedTitle;
        QString expectedAuthor;
        Make make;
        // One path per form, filled in the same order as forms.
        QString files[std::size(forms)] = {};
    };
    Format formats[] = {
        {"docx", ReadOoxmlProperties, title, "Ann Äuthor, Bob", package([&](const PartForm& form) {
             return QJsonArray{kContentTypes, Bytes("docProps/core.xml", PartBytes(core, form)),
                               Bytes("docProps/app.xml", PartBytes(app, form))};
         })},
        {"odt", ReadOdfProperties, title, "Ann Äuthor, Bob", package([&](const PartForm& form) {
             return QJsonArray{Text("mimetype", "application/vnd.oasis.opendocument.text"),
                               Bytes("meta.xml", PartBytes(meta, form))};
         })},
        {"epub", ReadEpubProperties, title, "Ann Äuthor, Bob", package([&](const PartForm& form) {
             return QJsonArray{Text("mimetype", "application/epub+zip"),
                               Bytes("OEBPS/content.opf", PartBytes(opf, form))};
         })},
        {"fb2", ReadFb2Properties, u"Война и мир"_qs, u"Лев, Ann Толстой"_qs,
         [&](const QString& name, const PartForm& form) {
             WriteAllBytes(folder.File(name), PartBytes(fb2, form));
             return folder.File(name);
         }},
    };
    // Names files form0.docx, form1.docx and so on, one per form and format.
    for (Format& format : formats) {
        for (size_t f = 0; f < std::size(forms); ++f)
            format.files[f] = format.make(QStringLiteral("form%1.").arg(f) + format.name, forms[f]);
    }
    zips.Make();

    // The books as a reader nobody here wrote sees them, in every form.
    QStringList request;
    // Only the "epub" and "fb2" kinds go to the script's own reader. docx and odt are checked only
    // against their UTF-8 twin.
    for (const Format& format : formats) {
        for (const QString& file : format.files) {
            if (format.name == "epub" || format.name == "fb2")
                request << format.name << file;
        }
    }
    const QJsonObject oracle = ToolFields(request);
    for (const Format& format : formats) {
        ProblemContext context;
        DocumentProperties utf8;
        // Form 0 is UTF-8 and is the baseline each UTF-16 form must equal.
        ASSERT_TRUE(format.reader(format.files[0], utf8, *context)) << format.name.toStdString();
        EXPECT_EQ(utf8.m_strTitle, format.expectedTitle) << format.name.toStdString();
        EXPECT_EQ(utf8.m_strAuthor, format.expectedAuthor) << format.name.toStdString();
        for (size_t f = 1; f < std::size(forms); ++f) {
            SCOPED_TRACE(format.name.toStdString() + ", " + forms[f].name);
            DocumentProperties p;
            EXPECT_TRUE(format.reader(format.files[f], p, *context));
            // Compares whole records, so every field must match, not only the title and author.
            EXPECT_EQ(Json(FieldsOf(p)), Json(FieldsOf(utf8)));
            // Present only for the formats sent to the script above.
            if (oracle.contains(format.files[f]))
                ExpectSameFields(oracle.value(format.files[f]).toObject(), FieldsOf(p), format.files[f]);
        }
        // Joined into one string, so a failure lists every problem reported.
        EXPECT_EQ(context.Problems().join('\n').toStdString(), "") << format.name.toStdString();
    }
}

TEST(PackageReaders, Utf16PartsAreRefusedAsTheirUtf8TwinsAre) {
    // What a UTF-8 part is refused for, a UTF-16 one is refused for too: the part is lost, the rest of
    // the record stays, and the file and part are named.
    CTestFolder folder;
    ZipBatch zips(folder);
    // Carries an XML declaration, so PartBytes can rewrite it to UTF-16.
    const QString entities =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE cp:coreProperties [<!ENTITY a \"aaaaaaaaaa\">]>"
        "<cp:coreProperties><dc:title>&a;</dc:title></cp:coreProperties>";
    // The test expects two hundred nested elements to be refused already, so the reader's depth
    // limit is below that.
    const QString deep =
        Core("<dc:title>Deep</dc:title>" + QString("<e>").repeated(200) + QString("</e>").repeated(200));
    const QString app = App("<Company>Kept</Company>");
    struct Case {
        PartForm form;
        QString core;
        QString problem;
        QString file;
    };
    Case cases[] = {
        {kUtf16LeMarked,
         entities,
         "docProps/core.xml: line 1: a document type declaration with declarations of its own",
         {}},
        {kUtf16BeDeclared,
         entities,
         "docProps/core.xml: line 1: a document type declaration with declarations of its own",
         {}},
        {kUtf16BeMarked, deep, "docProps/core.xml: line 2: elements nested too deep", {}},
    };
    // No content-types part here; the file path is filled in before Make runs.
    for (size_t i = 0; i < std::size(cases); ++i) {
        cases[i].file = zips.Add(QStringLiteral("refused%1.docx").arg(i),
                                 {Bytes("docProps/core.xml", PartBytes(cases[i].core, cases[i].form)),
                                  Bytes("docProps/app.xml", PartBytes(app, cases[i].form))});
    }
    zips.Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        ProblemContext context;
        DocumentProperties p;
        p.m_strTitle = "kept";
        EXPECT_TRUE(ReadOoxmlProperties(c.file, p, *context));
        EXPECT_EQ(p.m_strTitle, "kept");
        EXPECT_EQ(p.m_strCompany, "Kept");
        // Exactly one problem, prefixed with the file path.
        EXPECT_EQ(context.Problems().join('\n').toStdString(), (c.file + ": " + c.problem).toStdString());
    }
}
