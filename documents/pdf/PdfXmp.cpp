// XMP metadata of the catalog.
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/XmpText.h"
#include "documents/xml/TextEncoding.h"
#include "documents/xml/XmlSelection.h"
#include "model/DocumentProperties.h"
#include "model/Utilities.h"

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Paths = std::initializer_list<std::string_view>;

// The longest text wins; on a tie the earlier one stays.
void TakeLonger(QString& target, const QString& text) {
    if (target.isEmpty() || target.size() < text.size())
        target = text;
}

// A packet in UTF-16 whose stream length also counts the line end before "endstream" (CR LF, or a single
// byte), or one stray byte: those bytes are left out, which in UTF-8 the parser takes as white space.
std::string_view WithoutLineEndOfStream(std::string_view bytes) {
    if (!XmlUtf16Encoding(bytes))
        return bytes;
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n")
        bytes.remove_suffix(2);
    if (bytes.size() % 2 != 0)
        bytes.remove_suffix(1);
    return bytes;
}

// The XMP queries of the record's fields, answered in one pass.
class XmpQueries {
public:
    // Texts of several paths: the longest wins.
    void Texts(QString& target, Paths paths) {
        for (const std::string_view path : paths)
            m_texts.push_back({m_selection.AddTexts(path), &target});
    }
    void Items(QString& target, std::string_view path) {
        m_texts.push_back({m_selection.AddItems(path), &target});
    }
    // A date found under one of the paths replaces target, even when it does not parse.
    void Date(FileTime& target, Paths paths) {
        std::vector<XmlSelection::Query> queries;
        for (const std::string_view path : paths)
            queries.push_back(m_selection.AddTexts(path));
        m_dates.push_back({std::move(queries), &target});
    }
    // The last of the items the path selects.
    void LastItem(QString& target, std::string_view path) {
        m_lastItems.push_back({m_selection.AddItems(path), &target});
    }

    XmlSelection& Selection() { return m_selection; }

    // Fills the fields in the order they were asked for.
    void Fill() const {
        for (const auto& [query, target] : m_texts)
            TakeLonger(*target, XmpUnescape(m_selection.Answer(query)));
        for (const auto& [query, target] : m_lastItems) {
            const QString items = XmpUnescape(m_selection.Answer(query));
            const qsizetype last = items.lastIndexOf(QLatin1Char(';'));
            *target = last >= 0 ? items.mid(last + 1) : items;
        }
        for (const auto& [queries, target] : m_dates) {
            QString text;
            for (const XmlSelection::Query query : queries)
                TakeLonger(text, XmpUnescape(m_selection.Answer(query)));
            if (!text.isEmpty())
                *target = ParseIsoDateTime(text);
        }
    }

private:
    XmlSelection m_selection;
    std::vector<std::pair<XmlSelection::Query, QString*>> m_texts;
    std::vector<std::pair<XmlSelection::Query, QString*>> m_lastItems;
    std::vector<std::pair<std::vector<XmlSelection::Query>, FileTime*>> m_dates;
};

} // namespace

std::function<void()> PdfReader::ParseXmp(int64_t length) {
    std::vector<uint8_t> raw;
    if (!ReadStreamBytes(length, kMaxMetadataLength, raw))
        return {};
    const std::string_view bytes =
        WithoutLineEndOfStream(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    DocumentProperties& r = *m_record;
    // Kept with its answers: the same metadata met again fills the fields again without a parse.
    const auto held = std::make_shared<XmpQueries>();
    XmpQueries& q = *held;
    q.Texts(r.m_strTitle,
            {"//rdf:RDF/rdf:Description/dc:title/rdf:Alt/rdf:li", "//rdf:RDF/rdf:Description/@dc:title",
             "//rdf:RDF/rdf:Description/xap:Title/rdf:Alt/rdf:li", "//rdf:RDF/rdf:Description/@pdf:Title"});
    q.Items(r.m_strSubject, "//rdf:RDF/rdf:Description/dc:subject/rdf:Bag");
    q.Items(r.m_strSubject, "//rdf:RDF/rdf:Description/@dc:subject");
    q.Items(r.m_strAuthor, "//rdf:RDF/rdf:Description/dc:creator/rdf:Seq");
    q.Items(r.m_strAuthor, "/rdf:RDF/rdf:Description/@dc:creator");
    q.Items(r.m_strAuthor, "/rdf:RDF/rdf:Description/@xap:Author");
    q.Texts(r.m_strAuthor, {"//rdf:RDF/rdf:Description/pdfx:_AuthorEmailDisplayName",
                            "//rdf:RDF/rdf:Description/@pdfx:_AuthorEmailDisplayName"});
    q.Texts(r.m_strKeywords,
            {"//rdf:RDF/rdf:Description/pdf:Keywords", "//rdf:RDF/rdf:Description/@pdf:Keywords"});
    q.Texts(r.m_strAppName,
            {"//rdf:RDF/rdf:Description/xmp:CreatorTool", "//rdf:RDF/rdf:Description/@xmp:CreatorTool",
             "//rdf:RDF/rdf:Description/xap:CreatorTool", "//rdf:RDF/rdf:Description/@xap:CreatorTool",
             "//rdf:RDF/rdf:Description/@pdf:Creator"});
    q.Texts(r.m_strComments, {"//rdf:RDF/rdf:Description/dc:description/rdf:Alt/rdf:li"});
    q.LastItem(r.m_strLastAuthor, "//rdf:RDF/rdf:Description/dc:creator/rdf:Seq");
    q.Date(r.m_ftCreated,
           {"//rdf:RDF/rdf:Description/xmp:CreateDate", "//rdf:RDF/rdf:Description/@xmp:CreateDate",
            "//rdf:RDF/rdf:Description/xap:CreateDate", "//rdf:RDF/rdf:Description/@xap:CreateDate",
            "//rdf:RDF/rdf:Description/@pdf:CreationDate"});
    q.Date(r.m_ftLastSaved,
           {"//rdf:RDF/rdf:Description/xmp:ModifyDate", "//rdf:RDF/rdf:Description/@xmp:ModifyDate",
            "//rdf:RDF/rdf:Description/xap:ModifyDate", "//rdf:RDF/rdf:Description/@xap:ModifyDate",
            "//rdf:RDF/rdf:Description/@pdf:ModDate"});
    q.Texts(r.m_strCompany,
            {"//rdf:RDF/rdf:Description/pdfx:Company", "//rdf:RDF/rdf:Description/@pdfx:Company"});
    if (!q.Selection().Parse(bytes))
        return {};
    return [held] { held->Fill(); };
}
