#pragma once

#include "documents/xml/XmlPath.h"
#include "documents/xml/XmlStream.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// Queries answered in one pass over a document, without building its tree: only the names of the open
// elements and the answers so far are kept. Each query is a path (XmlPath) and what to take of the
// nodes it selects. A node's text is that of its first child when that child is a text run (not CDATA);
// an attribute's text is its value. Answers are trimmed of white space at the end, each line break
// (CR LF, CR or LF) made one blank.
class XmlSelection : private XmlEventHandler {
public:
    using Query = size_t;

    // The texts of every node the path selects, joined by ", " (a node without text still adds its
    // separator).
    Query AddTexts(std::string_view path);
    // The texts of the child elements of the first element the path selects, each child with a text
    // adding it with ";" before it when the answer is not empty.
    Query AddItems(std::string_view path);
    // The paragraphs of each element the path selects, joined by a blank; several elements joined by
    // ", ". A paragraph is all the text under an element named p, v, subtitle, text-author, td or th, or
    // a text run outside one; container elements are looked through. Attribute paths select nothing.
    Query AddParagraphs(std::string_view path);

    // Streams the document (StreamXml: UTF-16 when marked or declared, else UTF-8 whatever it declares)
    // and answers every query; a document that does not parse leaves every answer empty, and Error()
    // says why.
    bool Parse(std::string_view xml);
    // XML in any encoding: UTF-16 as Parse reads it, other text converted to UTF-8 by its byte-order mark
    // or XML declaration first (XmlBytesToUtf8).
    bool ParseDeclared(std::string_view bytes);

    QString Answer(Query query) const;
    // The number of nodes the query's path selected.
    size_t MatchCount(Query query) const;
    const QString& Error() const { return m_error; }
    // The most elements open at once in the last parse: what the pass held of the document's structure.
    size_t PeakOpenElements() const { return m_peakDepth; }

private:
    enum class Kind { kTexts, kItems, kParagraphs };

    // An element under way of a paragraphs query.
    struct OpenMatch {
        size_t depth = 0;
        size_t slot = 0;           // where its answer goes among the query's pieces
        size_t paragraphDepth = 0; // of the paragraph element open under it, 0 when none
        std::string paragraph;
        std::string text;
    };

    struct State {
        State(XmlPath path, Kind kind) : path(std::move(path)), kind(kind) {}
        XmlPath path;
        Kind kind;
        size_t matches = 0;
        std::string answer;
        size_t itemsDepth = 0;           // of the first element selected, while open
        std::vector<OpenMatch> open;     // paragraphs: the selected elements open, outermost first
        std::vector<std::string> pieces; // paragraphs: one per selected element, in document order
    };

    // A query waiting for the first child of the element just opened.
    struct Waiting {
        size_t query;
        bool item; // an item of the query rather than one of its matches
    };

    Query Add(std::string_view path, Kind kind);
    void Reset();
    void ResolveWaiting(const std::string_view* text);
    void Finish();

    void OnStart(std::string_view name, std::span<const char* const> attributes) override;
    void OnEnd() override;
    void OnText(std::string_view utf8, bool cdata) override;
    void OnOther() override;

    std::vector<State> m_queries;
    std::vector<std::string> m_open; // names of the open elements; entries past m_depth are spare
    size_t m_depth = 0;
    size_t m_peakDepth = 0;
    std::vector<Waiting> m_waiting;
    QString m_error;
};
