#pragma once

#include <QString>

#include <span>
#include <string_view>

// What a streamed document reports, in document order. Text comes in whole runs: all the character data
// between two pieces of markup (entity and character references expanded), or one CDATA section. A run
// of white space alone that is not CDATA is no text at all.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    // attributes: name and value pairs, as written in the start tag.
    virtual void OnStart(std::string_view name, std::span<const char* const> attributes) = 0;
    virtual void OnEnd() = 0;
    virtual void OnText(std::string_view utf8, bool cdata) = 0;
    // A comment or processing instruction.
    virtual void OnOther() = 0;
};

// Elements nest at most this deep; a deeper document is refused.
constexpr size_t kMaxXmlDepth = 98;

// Streams a document to the handler without keeping it: the memory taken follows the open elements and
// the longest text run, not the document. The text is UTF-16 when its byte-order mark or declaration
// shows it (XmlUtf16Encoding), else UTF-8 whatever its declaration says, an invalid byte sequence then
// reading as U+FFFD; it ends at its first NUL character. A document type declaration with an internal
// subset is refused (no entity it could declare is expanded); one without is passed over, nothing is ever
// fetched, and a reference to an entity it would declare stays as written. False with the reason (the line
// and what is wrong) when the document is not well-formed or is refused; the handler may have seen events
// of it by then.
bool StreamXml(std::string_view xml, XmlEventHandler& handler, QString* error = nullptr);
