#include "documents/xml/PackageReaders.h"

#include "archive/ZipReader.h"
#include "documents/xml/PropertyText.h"
#include "documents/xml/XmlPath.h"
#include "documents/xml/XmlQueries.h"
#include "documents/xml/ZipEntryXml.h"
#include "model/DocumentProperties.h"
#include "model/Utilities.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Closes the entry still open and the archive on every way out.
class OpenPackage {
public:
    bool Open(const QString& path) { return m_reader.Open(path); }
    ZipReader& Reader() { return m_reader; }
    ~OpenPackage() {
        m_reader.CloseEntry();
        m_reader.Close();
    }

private:
    ZipReader m_reader;
};

FileTime DateOf(const XmlDocument& document, std::string_view path) {
    return ParseIsoDateTime(SelectNodesText(document, path));
}

void CountOf(const XmlDocument& document, std::string_view path, OptionalInt32& target) {
    TextToInt(SelectNodesText(document, path), target);
}

// FictionBook blocks whose text is one paragraph; other elements are containers of blocks.
bool IsParagraph(std::string_view name) {
    return name == "p" || name == "v" || name == "subtitle" || name == "text-author" || name == "td" ||
           name == "th";
}

void AppendDeepText(const tinyxml2::XMLNode* node, std::string& out, int depth) {
    for (const tinyxml2::XMLNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
        if (const tinyxml2::XMLText* text = child->ToText())
            out += text->Value();
        else if (child->ToElement() != nullptr && depth < 100)
            AppendDeepText(child, out, depth + 1);
    }
}

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

void CollectParagraphs(const tinyxml2::XMLNode* node, std::string& out, int depth) {
    for (const tinyxml2::XMLNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
        std::string paragraph;
        if (const tinyxml2::XMLText* text = child->ToText()) {
            paragraph = text->Value();
        } else if (const tinyxml2::XMLElement* element = child->ToElement()) {
            if (IsParagraph(element->Name()))
                AppendDeepText(element, paragraph, depth + 1);
            else if (depth < 100)
                CollectParagraphs(element, out, depth + 1);
        }
        paragraph = Trimmed(paragraph);
        if (paragraph.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += paragraph;
    }
}

// The paragraphs of each annotation joined by a blank; several annotations joined by ", ".
QString AnnotationText(const XmlDocument& document, std::string_view path) {
    QString text;
    bool first = true;
    for (const XmlNode& node : SelectNodes(document, path)) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        std::string paragraphs;
        CollectParagraphs(node.element, paragraphs, 0);
        text += QString::fromUtf8(paragraphs);
    }
    return TidyNodeText(text);
}

// FictionBook files are read whole; larger ones than a package part may be are not read.
constexpr int64_t kMaxFb2Size = 52428800;

} // namespace

bool ReadOoxmlProperties(const QString& path, DocumentProperties& p) {
    OpenPackage package;
    if (!package.Open(path))
        return false;
    bool found = false;
    if (auto core = LoadZipEntryXml(package.Reader(), QStringLiteral("docProps/core.xml"))) {
        const XmlDocument& d = *core;
        p.m_strTitle = SelectNodesText(d, "/cp:coreProperties/dc:title");
        p.m_strSubject = SelectNodesText(d, "/cp:coreProperties/dc:subject");
        p.m_strAuthor = SelectNodesText(d, "/cp:coreProperties/dc:creator");
        p.m_strKeywords = SelectNodesText(d, "/cp:coreProperties/cp:keywords");
        p.m_strComments = SelectNodesText(d, "/cp:coreProperties/dc:description");
        p.m_strLastAuthor = SelectNodesText(d, "/cp:coreProperties/cp:lastModifiedBy");
        p.m_strRevision = SelectNodesText(d, "/cp:coreProperties/cp:revision");
        p.m_strCategory = SelectNodesText(d, "/cp:coreProperties/cp:category");
        // cp:contentStatus has no column: not read.
        p.m_ftCreated = DateOf(d, "/cp:coreProperties/dcterms:created");
        p.m_ftLastSaved = DateOf(d, "/cp:coreProperties/dcterms:modified");
        p.m_ftLastPrinted = DateOf(d, "/cp:coreProperties/cp:lastPrinted");
        found = true;
    }
    if (auto app = LoadZipEntryXml(package.Reader(), QStringLiteral("docProps/app.xml"))) {
        const XmlDocument& d = *app;
        p.m_strTemplate = SelectNodesText(d, "/Properties/Template");
        p.m_strAppName = SelectNodesText(d, "/Properties/Application");
        CountOf(d, "/Properties/Pages", p.m_pageCount);
        CountOf(d, "/Properties/Words", p.m_wordCount);
        CountOf(d, "/Properties/Characters", p.m_charCount);
        CountOf(d, "/Properties/DocSecurity", p.m_security);
        CountOf(d, "/Properties/TotalTime", p.m_editTime); // minutes
        p.m_editTime.m_nValue = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{p.m_editTime.m_nValue} * 60, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()));
        p.m_strManager = SelectNodesText(d, "/Properties/Manager");
        p.m_strCompany = SelectNodesText(d, "/Properties/Company");
        found = true;
    }
    return found;
}

bool ReadOdfProperties(const QString& path, DocumentProperties& p) {
    OpenPackage package;
    if (!package.Open(path))
        return false;
    auto meta = LoadZipEntryXml(package.Reader(), QStringLiteral("meta.xml"));
    if (!meta)
        return false;
    const XmlDocument& d = *meta;
    p.m_strTitle = SelectNodesText(d, "/office:document-meta/office:meta/dc:title");
    p.m_strSubject = SelectNodesText(d, "/office:document-meta/office:meta/dc:subject");
    p.m_strAuthor = SelectNodesText(d, "/office:document-meta/office:meta/meta:initial-creator");
    p.m_strKeywords = SelectNodesText(d, "/office:document-meta/office:meta/meta:keyword");
    p.m_strComments = SelectNodesText(d, "/office:document-meta/office:meta/dc:description");
    p.m_strLastAuthor = SelectNodesText(d, "/office:document-meta/office:meta/dc:creator");
    p.m_strRevision = SelectNodesText(d, "/office:document-meta/office:meta/meta:editing-cycles");
    p.m_ftCreated = DateOf(d, "/office:document-meta/office:meta/meta:creation-date");
    p.m_ftLastSaved = DateOf(d, "/office:document-meta/office:meta/dc:date");
    p.m_ftLastPrinted = DateOf(d, "/office:document-meta/office:meta/meta:print-date");
    p.m_strTemplate = SelectNodesText(d, "/office:document-meta/office:meta/meta:template");
    p.m_strAppName = SelectNodesText(d, "/office:document-meta/office:meta/meta:generator");
    CountOf(d, "/office:document-meta/office:meta/meta:document-statistic/@meta:page-count", p.m_pageCount);
    CountOf(d, "/office:document-meta/office:meta/meta:document-statistic/@meta:word-count", p.m_wordCount);
    CountOf(d, "/office:document-meta/office:meta/meta:document-statistic/@meta:character-count",
            p.m_charCount);
    int32_t seconds = p.m_editTime.m_nValue;
    const bool present = ParseIsoDuration(
        SelectNodesText(d, "/office:document-meta/office:meta/meta:editing-duration"), seconds);
    p.m_editTime.m_nValue = seconds;
    p.m_editTime.m_bPresent = present ? 1 : 0;
    p.m_security.m_bPresent = 0;
    return true;
}

bool ReadEpubProperties(const QString& path, DocumentProperties& p) {
    OpenPackage package;
    if (!package.Open(path))
        return false;
    auto opf = LoadZipEntryXml(package.Reader(), QStringLiteral("*.opf"));
    if (!opf)
        return false;
    const XmlDocument& d = *opf;
    p.m_strTitle = SelectNodesText(d, "/package/metadata/dc:title");
    p.m_strCategory = SelectNodesText(d, "/package/metadata/dc:subject");
    p.m_strAuthor = SelectNodesText(d, "/package/metadata/dc:creator");
    p.m_strComments = SelectNodesText(d, "/package/metadata/dc:description");
    p.m_strAppName = SelectNodesText(d, "/package/metadata/dc:contributor");
    p.m_ftCreated = DateOf(d, "/package/metadata/dc:date");
    return true;
}

bool ReadFb2Xml(const XmlDocument* document, DocumentProperties& p) {
    if (document == nullptr)
        return false;
    const XmlDocument& d = *document;
    p.m_strTitle = SelectNodesText(d, "/FictionBook/description/title-info/book-title");
    p.m_strAuthor = SelectNodesText(d, "/FictionBook/description/title-info/author/first-name") + u' ' +
                    SelectNodesText(d, "/FictionBook/description/title-info/author/last-name");
    QString date = SelectNodesText(d, "/FictionBook/description/document-info/date/@value");
    if (date.isEmpty())
        date = SelectNodesText(d, "/FictionBook/description/document-info/date");
    p.m_ftCreated = ParseIsoDateTime(date);
    if (p.m_ftCreated == 0)
        p.m_ftCreated = DateOf(d, "/FictionBook/description/title-info/date");
    p.m_strCategory = SelectNodesText(d, "/FictionBook/description/title-info/genre");
    p.m_strAppName = SelectNodesText(d, "/FictionBook/description/document-info/program-used");
    p.m_strComments = AnnotationText(d, "/FictionBook/description/title-info/annotation");
    return true;
}

bool ReadFb2Properties(const QString& path, DocumentProperties& p) {
    CMorFile file;
    if (!file.Open(path)) {
        file.Close();
        return false;
    }
    if (file.Size() > kMaxFb2Size) {
        file.Close();
        return false;
    }
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    uint32_t count = static_cast<uint32_t>(bytes.size());
    file.Read(bytes.data(), count);
    const bool failed = file.ReadFailed();
    file.Close();
    bytes.resize(count);
    if (failed)
        return false;
    XmlDocument document;
    if (!document.ParseDeclared(bytes))
        return false;
    return ReadFb2Xml(&document, p);
}

bool ReadFb2ZipProperties(const QString& path, DocumentProperties& p) {
    OpenPackage package;
    if (!package.Open(path))
        return false;
    auto document = LoadZipEntryXml(package.Reader(), QStringLiteral("*.fb2"), XmlEntryEncoding::kByDeclared);
    return ReadFb2Xml(document.get(), p);
}
