/*
 * Answers several path queries in one streaming pass. StreamXml calls OnStart, OnText, OnEnd and
 * OnOther, which keep a stack of open element names and per-query state. Queries are added before
 * Parse; Parse resets every answer, streams the input, and Finish then joins paragraph pieces,
 * after which Answer and MatchCount read results by index. Texts queries take an attribute value
 * or the text right after the element starts, Items queries gather the texts of the children of
 * the first match, and Paragraphs queries collect the block text inside each match. Text requests
 * wait in m_waiting, and any event other than plain text drops them.
 */
#include "documents/xml/XmlSelection.h"

#include "documents/xml/TextEncoding.h"

namespace {

// Trims white space at the end and makes each line break one blank.
QString Tidy(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// FictionBook blocks whose text is one paragraph; other elements are containers of blocks.
bool IsParagraph(std::string_view name) {
    return name == "p" || name == "v" || name == "subtitle" || name == "text-author" || name == "td" ||
           name == "th";
}

std::string_view Trimmed(std::string_view text) {
    // Only ASCII blanks are trimmed; an all-blank text gives empty, so AddParagraph adds nothing.
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

void AddParagraph(std::string& out, std::string_view paragraph) {
    paragraph = Trimmed(paragraph);
    if (paragraph.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += paragraph;
}

const char* FindAttribute(std::span<const char* const> attributes, const std::string& name) {
    // Attributes alternate between name and value; the i + 1 guard ignores a trailing name that
    // has no value.
    for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
        if (name == attributes[i])
            return attributes[i + 1];
    }
    return nullptr;
}

} // namespace

XmlSelection::Query XmlSelection::Add(std::string_view path, Kind kind) {
    m_queries.emplace_back(XmlPath(path), kind);
    // A Query is an index into m_queries, which Add only appends to.
    return m_queries.size() - 1;
}

XmlSelection::Query XmlSelection::AddTexts(std::string_view path) {
    return Add(path, Kind::kTexts);
}

XmlSelection::Query XmlSelection::AddItems(std::string_view path) {
    return Add(path, Kind::kItems);
}

XmlSelection::Query XmlSelection::AddParagraphs(std::string_view path) {
    const Query query = Add(path, Kind::kParagraphs);
    // Paragraphs need element text, so an attribute path is replaced by an invalid empty path that
    // matches nothing.
    if (!m_queries[query].path.Attribute().empty())
        m_queries[query].path = XmlPath({});
    return query;
}

void XmlSelection::Reset() {
    // Queries are kept and only their results cleared. m_open is not cleared, because Matches
    // reads only the first m_depth names, so stale names beyond that are never seen.
    for (State& q : m_queries) {
        q.matches = 0;
        q.answer.clear();
        q.itemsDepth = 0;
        q.open.clear();
        q.pieces.clear();
    }
    m_depth = 0;
    m_peakDepth = 0;
    m_waiting.clear();
    m_error.clear();
}

bool XmlSelection::Parse(std::string_view xml) {
    Reset();
    QString error;
    if (!StreamXml(xml, *this, &error)) {
        // Reset again so that partial answers from the failed stream are not left behind.
        Reset();
        m_error = error.isEmpty() ? QStringLiteral("not XML") : error;
        return false;
    }
    Finish();
    return true;
}

bool XmlSelection::ParseDeclared(std::string_view bytes) {
    // UTF-16 goes to the stream unconverted; all other bytes are brought to UTF-8 first.
    return XmlUtf16Encoding(bytes) != nullptr ? Parse(bytes) : Parse(XmlBytesToUtf8(bytes));
}

void XmlSelection::Finish() {
    for (State& q : m_queries) {
        if (q.kind != Kind::kParagraphs)
            continue;
        // Pieces sit in the order their matches started and are joined by ", ".
        for (size_t i = 0; i < q.pieces.size(); ++i) {
            if (i > 0)
                q.answer += ", ";
            q.answer += q.pieces[i];
        }
        q.pieces.clear();
    }
}

QString XmlSelection::Answer(Query query) const {
    // An unknown query gives empty text here and 0 from MatchCount.
    return query < m_queries.size() ? Tidy(QString::fromUtf8(m_queries[query].answer)) : QString();
}

size_t XmlSelection::MatchCount(Query query) const {
    return query < m_queries.size() ? m_queries[query].matches : 0;
}

// A null text only drops the requests. Each Items request puts ";" before its text once the answer
// is non-empty.
void XmlSelection::ResolveWaiting(const std::string_view* text) {
    if (text != nullptr) {
        for (const Waiting& w : m_waiting) {
            std::string& answer = m_queries[w.query].answer;
            if (w.item && !answer.empty())
                answer += ';';
            answer += *text;
        }
    }
    m_waiting.clear();
}

void XmlSelection::OnStart(std::string_view name, std::span<const char* const> attributes) {
    // Every event except OnText resolves with null, so only text that directly follows the start
    // tag answers. "<t>A<b/></t>" gives "A", but "<t><b/>A</t>" gives nothing.
    ResolveWaiting(nullptr);
    // m_open only grows, and its slots are reused by depth.
    if (m_open.size() <= m_depth)
        m_open.emplace_back();
    m_open[m_depth].assign(name);
    ++m_depth;
    m_peakDepth = std::max(m_peakDepth, m_depth);
    for (size_t index = 0; index < m_queries.size(); ++index) {
        State& q = m_queries[index];
        for (OpenMatch& match : q.open) {
            // The first paragraph element opened inside a match records its depth; nested elements
            // such as inline markup then add to that same paragraph.
            if (match.paragraphDepth == 0 && IsParagraph(name))
                match.paragraphDepth = m_depth;
        }
        // Within the first Items match, each child exactly one level below asks for its text.
        if (q.itemsDepth != 0 && m_depth == q.itemsDepth + 1)
            m_waiting.push_back({index, true});
        if (!q.path.Matches(m_open, m_depth))
            continue;
        const char* value = nullptr;
        if (!q.path.Attribute().empty()) {
            value = FindAttribute(attributes, q.path.Attribute());
            if (value == nullptr)
                continue;
        }
        // A match is counted even when it adds no text to the answer.
        const bool first = q.matches++ == 0;
        switch (q.kind) {
        case Kind::kTexts:
            if (!first)
                q.answer += ", ";
            if (value != nullptr)
                q.answer += value;
            else
                m_waiting.push_back({index, false});
            break;
        case Kind::kItems:
            // Only the first match of an Items query is used. An attribute path never sets
            // itemsDepth, so it collects nothing.
            if (first && value == nullptr)
                q.itemsDepth = m_depth;
            break;
        case Kind::kParagraphs:
            OpenMatch match;
            match.depth = m_depth;
            // The slot is reserved at the start, so nested matches, which end first, still land in
            // document order.
            match.slot = q.pieces.size();
            q.open.push_back(std::move(match));
            q.pieces.emplace_back();
            break;
        }
    }
}

void XmlSelection::OnEnd() {
    ResolveWaiting(nullptr);
    for (State& q : m_queries) {
        for (OpenMatch& match : q.open) {
            if (match.paragraphDepth == m_depth) {
                // The paragraph that closes at this depth is trimmed once and added to its match's
                // text.
                AddParagraph(match.text, match.paragraph);
                match.paragraph.clear();
                match.paragraphDepth = 0;
            }
        }
        // Matches nest, so only the innermost open match can end at this depth.
        if (!q.open.empty() && q.open.back().depth == m_depth) {
            q.pieces[q.open.back().slot] = std::move(q.open.back().text);
            q.open.pop_back();
        }
        // Leaving the Items element stops collecting its children.
        if (q.itemsDepth == m_depth)
            q.itemsDepth = 0;
    }
    --m_depth;
}

void XmlSelection::OnText(std::string_view utf8, bool cdata) {
    // CDATA does not answer waiting Texts or Items requests, but it is still gathered into
    // paragraphs.
    ResolveWaiting(cdata ? nullptr : &utf8);
    for (State& q : m_queries) {
        for (OpenMatch& match : q.open) {
            // Inside a paragraph, text accumulates raw; outside one, each run is a trimmed
            // paragraph of its own. For example, "<s>A<p>B <i>C</i></p></s>" gives "A B C".
            if (match.paragraphDepth != 0)
                match.paragraph += utf8;
            else
                AddParagraph(match.text, utf8);
        }
    }
}

// Comments and other non-element events cancel any text request that is waiting.
void XmlSelection::OnOther() {
    ResolveWaiting(nullptr);
}
