#pragma once

#include <tinyxml2.h>

#include <string_view>

// A parsed XML document. Only the five predefined entities and character references are expanded; a
// document type declaration is kept as an opaque node, so no DTD is read, no entity it declares is
// expanded and nothing is ever fetched. Elements nest at most 100 deep (deeper input does not parse).
// Text is kept as written.
class XmlDocument {
public:
    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses UTF-8 text, which ends at the first NUL. True when it parsed; otherwise the document is empty.
    bool Parse(std::string_view utf8);
    // Parses XML in any encoding: converted to UTF-8 by its byte-order mark or XML declaration first.
    bool ParseDeclared(std::string_view bytes);

    const tinyxml2::XMLDocument& Document() const { return m_document; }

private:
    tinyxml2::XMLDocument m_document;
};
