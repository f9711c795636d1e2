/*
 * Reads document properties from OOXML, ODF and EPUB packages and from FictionBook files, plain or
 * zipped. Each reader registers paths on an XmlSelection, mostly through FieldQueries, has the
 * selection answered from one part through OpenPackage::Select or from the whole file, and only
 * then calls Fill to copy the answers into the record; a part that is not read leaves the fields
 * it would fill as they were.
 */
#include "documents/xml/PackageReaders.h"

#include "archive/ZipReader.h"
#include "documents/xml/PropertyText.h"
#include "documents/xml/XmlSelection.h"
#include "documents/xml/ZipEntryXml.h"
#include "model/DocumentProperties.h"
#include "model/ReadContext.h"
#include "model/Utilities.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Closes the entry still open and the archive on every way out.
class OpenPackage {
public:
    // m_path and m_context are references: the path and context passed in must outlive the
    // package.
    OpenPackage(const QString& path, const CAmReadContext& context) : m_path(path), m_context(context) {}
    bool Open() { return m_reader.Open(m_path); }
    // CloseEntry comes before Close, and both run even when Open failed.
    ~OpenPackage() {
        m_reader.CloseEntry();
        m_reader.Close();
    }

    // Answers the selection from a part; a part there but not read is reported as a problem of the file.
    bool Select(const QString& nameOrMask, XmlSelection& selection,
                XmlEntryEncoding encoding = XmlEntryEncoding::kUtf8) {
        // A problem may come back even when the selection was answered; it is reported either way,
        // and only the returned flag says whether the part was read.
        QString problem;
        const bool read = SelectInZipEntry(m_reader, nameOrMask, selection, encoding, &problem);
        if (!problem.isEmpty())
            m_context.ReportProblem(m_path, problem);
        return read;
    }

private:
    ZipReader m_reader;
    const QString& m_path;
    const CAmReadContext& m_context;
};

// A query whose answer is a date, a count or a text, and the field it fills.
class FieldQueries {
public:
    // The selection is held by reference and must outlive these queries.
    explicit FieldQueries(XmlSelection& selection) : m_selection(selection) {}

    void Text(std::string_view path, QString& target) {
        m_texts.push_back({m_selection.AddTexts(path), &target});
    }
    void Date(std::string_view path, FileTime& target) {
        m_dates.push_back({m_selection.AddTexts(path), &target});
    }
    void Count(std::string_view path, OptionalInt32& target) {
        m_counts.push_back({m_selection.AddTexts(path), &target});
    }

    // Fills every field from the answers.
    void Fill() const {
        // Every registered field is overwritten, with an empty text, or whatever ParseIsoDateTime
        // and TextToInt make of an empty answer, when its path found nothing.
        for (const auto& [query, target] : m_texts)
            *target = m_selection.Answer(query);
        for (const auto& [query, target] : m_dates)
            *target = ParseIsoDateTime(m_selection.Answer(query));
        for (const auto& [query, target] : m_counts)
            TextToInt(m_selection.Answer(query), *target);
    }

private:
    XmlSelection& m_selection;
    std::vector<std::pair<XmlSelection::Query, QString*>> m_texts;
    std::vector<std::pair<XmlSelection::Query, FileTime*>> m_dates;
    std::vector<std::pair<XmlSelection::Query, OptionalInt32*>> m_counts;
};

// FictionBook files are read whole; larger ones than a package part may be are not read.
constexpr int64_t kMaxFb2Size = 52428800;

// The queries of a FictionBook document.
class Fb2Queries {
public:
    // m_selection is declared before m_fields, so it exists when m_fields takes it by reference.
    explicit Fb2Queries(DocumentProperties& p) : m_p(p), m_fields(m_selection) {
        m_fields.Text("/FictionBook/description/title-info/book-title", p.m_strTitle);
        m_fields.Text("/FictionBook/description/title-info/genre", p.m_strCategory);
        m_fields.Text("/FictionBook/description/document-info/program-used", p.m_strAppName);
        m_firstName = m_selection.AddTexts("/FictionBook/description/title-info/author/first-name");
        m_lastName = m_selection.AddTexts("/FictionBook/description/title-info/author/last-name");
        m_dateValue = m_selection.AddTexts("/FictionBook/description/document-info/date/@value");
        m_dateText = m_selection.AddTexts("/FictionBook/description/document-info/date");
        m_titleDate = m_selection.AddTexts("/FictionBook/description/title-info/date");
        // The annotation is taken as paragraphs, not as a single text.
        m_annotation = m_selection.AddParagraphs("/FictionBook/description/title-info/annotation");
    }

    XmlSelection& Selection() { return m_selection; }

    // Title, genre and program go through m_fields; author, date and annotation are built here
    // from their own queries.
    void Fill() const {
        m_fields.Fill();
        // The two names are joined by one space even when either is missing.
        m_p.m_strAuthor = m_selection.Answer(m_firstName) + u' ' + m_selection.Answer(m_lastName);
        // The date's value attribute comes first, then the element's text; if that parses to 0,
        // the title-info date is tried.
        QString date = m_selection.Answer(m_dateValue);
        if (date.isEmpty())
            date = m_selection.Answer(m_dateText);
        m_p.m_ftCreated = ParseIsoDateTime(date);
        if (m_p.m_ftCreated == 0)
            m_p.m_ftCreated = ParseIsoDateTime(m_selection.Answer(m_titleDate));
        m_p.m_strComments = m_selection.Answer(m_annotation);
    }

private:
    DocumentProperties& m_p;
    XmlSelection m_selection;
    FieldQueries m_fields;
    XmlSelection::Query m_firstName, m_lastName, m_dateValue, m_dateText, m_titleDate, m_annotation;
};

} // namespace

// Core and app parts are read independently: true if either answered, and a part not answered
// leaves its fields untouched.
bool ReadOoxmlProperties(const QString& path, DocumentProperties& p, const CAmReadContext& context) {
    OpenPackage package(path, context);
    if (!package.Open())
        return false;
    bool found = false;
    XmlSelection core;
    FieldQueries coreFields(core);
    coreFields.Text("/cp:coreProperties/dc:title", p.m_strTitle);
    coreFields.Text("/cp:coreProperties/dc:subject", p.m_strSubject);
    coreFields.Text("/cp:coreProperties/dc:creator", p.m_strAuthor);
    coreFields.Text("/cp:coreProperties/cp:keywords", p.m_strKeywords);
    coreFields.Text("/cp:coreProperties/dc:description", p.m_strComments);
    coreFields.Text("/cp:coreProperties/cp:lastModifiedBy", p.m_strLastAuthor);
    coreFields.Text("/cp:coreProperties/cp:revision", p.m_strRevision);
    coreFields.Text("/cp:coreProperties/cp:category", p.m_strCategory);
    // cp:contentStatus has no column: not read.
    coreFields.Date("/cp:coreProperties/dcterms:created", p.m_ftCreated);
    coreFields.Date("/cp:coreProperties/dcterms:modified", p.m_ftLastSaved);
    coreFields.Date("/cp:coreProperties/cp:lastPrinted", p.m_ftLastPrinted);
    if (package.Select(QStringLiteral("docProps/core.xml"), core)) {
        // Fill runs only when the part was answered.
        coreFields.Fill();
        found = true;
    }
    XmlSelection app;
    FieldQueries appFields(app);
    appFields.Text("/Properties/Template", p.m_strTemplate);
    appFields.Text("/Properties/Application", p.m_strAppName);
    appFields.Count("/Properties/Pages", p.m_pageCount);
    appFields.Count("/Properties/Words", p.m_wordCount);
    appFields.Count("/Properties/Characters", p.m_charCount);
    appFields.Count("/Properties/DocSecurity", p.m_security);
    appFields.Count("/Properties/TotalTime", p.m_editTime); // minutes
    appFields.Text("/Properties/Manager", p.m_strManager);
    appFields.Text("/Properties/Company", p.m_strCompany);
    if (package.Select(QStringLiteral("docProps/app.xml"), app)) {
        appFields.Fill();
        // TotalTime is read in minutes and kept in seconds: 90 becomes 5,400. The product is taken
        // in 64 bits and clamped, so a huge count ends at the int32_t limit instead of wrapping.
        p.m_editTime.m_nValue = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{p.m_editTime.m_nValue} * 60, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()));
        found = true;
    }
    return found;
}

// meta:initial-creator fills the author and dc:creator the last author. Without meta.xml answered
// nothing is filled and false is returned.
bool ReadOdfProperties(const QString& path, DocumentProperties& p, const CAmReadContext& context) {
    OpenPackage package(path, context);
    if (!package.Open())
        return false;
    XmlSelection meta;
    FieldQueries fields(meta);
    fields.Text("/office:document-meta/office:meta/dc:title", p.m_strTitle);
    fields.Text("/office:document-meta/office:meta/dc:subject", p.m_strSubject);
    fields.Text("/office:document-meta/office:meta/meta:initial-creator", p.m_strAuthor);
    fields.Text("/office:document-meta/office:meta/meta:keyword", p.m_strKeywords);
    fields.Text("/office:document-meta/office:meta/dc:description", p.m_strComments);
    fields.Text("/office:document-meta/office:meta/dc:creator", p.m_strLastAuthor);
    fields.Text("/office:document-meta/office:meta/meta:editing-cycles", p.m_strRevision);
    fields.Date("/office:document-meta/office:meta/meta:creation-date", p.m_ftCreated);
    fields.Date("/office:document-meta/office:meta/dc:date", p.m_ftLastSaved);
    fields.Date("/office:document-meta/office:meta/meta:print-date", p.m_ftLastPrinted);
    fields.Text("/office:document-meta/office:meta/meta:template", p.m_strTemplate);
    fields.Text("/office:document-meta/office:meta/meta:generator", p.m_strAppName);
    fields.Count("/office:document-meta/office:meta/meta:document-statistic/@meta:page-count", p.m_pageCount);
    fields.Count("/office:document-meta/office:meta/meta:document-statistic/@meta:word-count", p.m_wordCount);
    fields.Count("/office:document-meta/office:meta/meta:document-statistic/@meta:character-count",
                 p.m_charCount);
    // Kept outside FieldQueries, as its text is read by ParseIsoDuration rather than as a count.
    const XmlSelection::Query duration =
        meta.AddTexts("/office:document-meta/office:meta/meta:editing-duration");
    if (!package.Select(QStringLiteral("meta.xml"), meta))
        return false;
    fields.Fill();
    // seconds holds the old value going in; the parse result alone sets the present flag.
    int32_t seconds = p.m_editTime.m_nValue;
    const bool present = ParseIsoDuration(meta.Answer(duration), seconds);
    p.m_editTime.m_nValue = seconds;
    p.m_editTime.m_bPresent = present ? 1 : 0;
    // No query here fills the security count, so its flag is cleared.
    p.m_security.m_bPresent = 0;
    return true;
}

// dc:subject fills the category and dc:contributor the application name; the part is the entry the
// mask *.opf selects.
bool ReadEpubProperties(const QString& path, DocumentProperties& p, const CAmReadContext& context) {
    OpenPackage package(path, context);
    if (!package.Open())
        return false;
    XmlSelection opf;
    FieldQueries fields(opf);
    fields.Text("/package/metadata/dc:title", p.m_strTitle);
    fields.Text("/package/metadata/dc:subject", p.m_strCategory);
    fields.Text("/package/metadata/dc:creator", p.m_strAuthor);
    fields.Text("/package/metadata/dc:description", p.m_strComments);
    fields.Text("/package/metadata/dc:contributor", p.m_strAppName);
    fields.Date("/package/metadata/dc:date", p.m_ftCreated);
    if (!package.Select(QStringLiteral("*.opf"), opf))
        return false;
    fields.Fill();
    return true;
}

// An open or size failure closes the file and returns false before anything is read.
bool ReadFb2Properties(const QString& path, DocumentProperties& p, const CAmReadContext& context) {
    CMorFile file;
    if (!file.Open(path)) {
        file.Close();
        return false;
    }
    // Checked before the whole file is put in memory.
    if (file.Size() > kMaxFb2Size) {
        file.Close();
        return false;
    }
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    // count comes back as the bytes read; the string is cut to it, and ReadFailed is taken before
    // Close.
    uint32_t count = static_cast<uint32_t>(bytes.size());
    file.Read(bytes.data(), count);
    const bool failed = file.ReadFailed();
    file.Close();
    bytes.resize(count);
    if (failed)
        return false;
    Fb2Queries queries(p);
    // A parse failure is reported with the selection's error text and fills nothing.
    if (!queries.Selection().ParseDeclared(bytes)) {
        context.ReportProblem(path, queries.Selection().Error());
        return false;
    }
    queries.Fill();
    return true;
}

bool ReadFb2ZipProperties(const QString& path, DocumentProperties& p, const CAmReadContext& context) {
    OpenPackage package(path, context);
    if (!package.Open())
        return false;
    Fb2Queries queries(p);
    // kByDeclared replaces the UTF-8 default of Select for this part.
    if (!package.Select(QStringLiteral("*.fb2"), queries.Selection(), XmlEntryEncoding::kByDeclared))
        return false;
    queries.Fill();
    return true;
}
