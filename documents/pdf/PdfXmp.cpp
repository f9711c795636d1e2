// XMP metadata of the catalog.
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/XmpText.h"
#include "documents/xml/XmlDocument.h"
#include "documents/xml/XmlQueries.h"
#include "model/DocumentProperties.h"
#include "model/Utilities.h"

#include <initializer_list>
#include <string_view>

namespace {

using Paths = std::initializer_list<std::string_view>;

// The longest text wins; on a tie the earlier one stays.
void TakeLonger(QString& target, const QString& text) {
    if (target.isEmpty() || target.size() < text.size())
        target = text;
}

void SelectXmpText(QString& target, const XmlDocument& document, std::string_view path) {
    TakeLonger(target, XmpUnescape(SelectNodesText(document, path)));
}

void SelectXmpItems(QString& target, const XmlDocument& document, std::string_view path) {
    TakeLonger(target, XmpUnescape(SelectNodeItems(document, path)));
}

void SelectTexts(QString& target, const XmlDocument& document, Paths paths) {
    for (const std::string_view path : paths)
        SelectXmpText(target, document, path);
}

// A date found under one of the paths replaces target, even when it does not parse.
void SelectDate(FileTime& target, const XmlDocument& document, Paths paths) {
    QString text;
    SelectTexts(text, document, paths);
    if (!text.isEmpty())
        target = ParseIsoDateTime(text);
}

void ReadXmpLastAuthor(DocumentProperties& record, const XmlDocument& document) {
    QString creators;
    SelectXmpItems(creators, document, "//rdf:RDF/rdf:Description/dc:creator/rdf:Seq");
    const qsizetype last = creators.lastIndexOf(QLatin1Char(';'));
    record.m_strLastAuthor = last >= 0 ? creators.mid(last + 1) : creators;
}

// The XML parser takes every "<?...?>" for a declaration and refuses one after the root element, where
// XMP packets end with "<?xpacket end=...?>": the packet markers are blanked out before parsing.
void BlankXpacketMarkers(std::string& text) {
    for (size_t at = text.find("<?xpacket"); at != std::string::npos; at = text.find("<?xpacket", at)) {
        const size_t end = text.find("?>", at);
        if (end == std::string::npos)
            break;
        text.replace(at, end + 2 - at, end + 2 - at, ' ');
    }
}

} // namespace

bool PdfReader::ParseXmp(int64_t length) {
    std::vector<uint8_t> raw;
    if (!ReadStreamBytes(length, raw))
        return false;
    std::string bytes(raw.begin(), raw.end());
    BlankXpacketMarkers(bytes);
    XmlDocument document;
    if (!document.Parse(bytes))
        return false;
    DocumentProperties& r = *m_record;
    SelectTexts(r.m_strTitle, document,
                {"//rdf:RDF/rdf:Description/dc:title/rdf:Alt/rdf:li", "//rdf:RDF/rdf:Description/@dc:title",
                 "//rdf:RDF/rdf:Description/xap:Title/rdf:Alt/rdf:li",
                 "//rdf:RDF/rdf:Description/@pdf:Title"});
    SelectXmpItems(r.m_strSubject, document, "//rdf:RDF/rdf:Description/dc:subject/rdf:Bag");
    SelectXmpItems(r.m_strSubject, document, "//rdf:RDF/rdf:Description/@dc:subject");
    SelectXmpItems(r.m_strAuthor, document, "//rdf:RDF/rdf:Description/dc:creator/rdf:Seq");
    SelectXmpItems(r.m_strAuthor, document, "/rdf:RDF/rdf:Description/@dc:creator");
    SelectXmpItems(r.m_strAuthor, document, "/rdf:RDF/rdf:Description/@xap:Author");
    SelectTexts(r.m_strAuthor, document,
                {"//rdf:RDF/rdf:Description/pdfx:_AuthorEmailDisplayName",
                 "//rdf:RDF/rdf:Description/@pdfx:_AuthorEmailDisplayName"});
    SelectTexts(r.m_strKeywords, document,
                {"//rdf:RDF/rdf:Description/pdf:Keywords", "//rdf:RDF/rdf:Description/@pdf:Keywords"});
    SelectTexts(r.m_strAppName, document,
                {"//rdf:RDF/rdf:Description/xmp:CreatorTool", "//rdf:RDF/rdf:Description/@xmp:CreatorTool",
                 "//rdf:RDF/rdf:Description/xap:CreatorTool", "//rdf:RDF/rdf:Description/@xap:CreatorTool",
                 "//rdf:RDF/rdf:Description/@pdf:Creator"});
    SelectXmpText(r.m_strComments, document, "//rdf:RDF/rdf:Description/dc:description/rdf:Alt/rdf:li");
    ReadXmpLastAuthor(r, document);
    SelectDate(r.m_ftCreated, document,
               {"//rdf:RDF/rdf:Description/xmp:CreateDate", "//rdf:RDF/rdf:Description/@xmp:CreateDate",
                "//rdf:RDF/rdf:Description/xap:CreateDate", "//rdf:RDF/rdf:Description/@xap:CreateDate",
                "//rdf:RDF/rdf:Description/@pdf:CreationDate"});
    SelectDate(r.m_ftLastSaved, document,
               {"//rdf:RDF/rdf:Description/xmp:ModifyDate", "//rdf:RDF/rdf:Description/@xmp:ModifyDate",
                "//rdf:RDF/rdf:Description/xap:ModifyDate", "//rdf:RDF/rdf:Description/@xap:ModifyDate",
                "//rdf:RDF/rdf:Description/@pdf:ModDate"});
    SelectTexts(r.m_strCompany, document,
                {"//rdf:RDF/rdf:Description/pdfx:Company", "//rdf:RDF/rdf:Description/@pdfx:Company"});
    return true;
}
