/*
 * Wraps a tinyxml2 document that processes entities and preserves white space. Parse takes UTF-8
 * text directly, and ParseDeclared first converts bytes through XmlBytesToUtf8.
 */
#include "documents/xml/XmlDocument.h"

#include "documents/xml/TextEncoding.h"

#include <cstring>

XmlDocument::XmlDocument() : m_document(true, tinyxml2::PRESERVE_WHITESPACE) {}

bool XmlDocument::Parse(std::string_view utf8) {
    // Anything after the first NUL is ignored.
    const size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos)
        utf8 = utf8.substr(0, nul);
    m_document.Clear();
    if (m_document.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        // A failed parse is cleared, so Document() is empty after a false return.
        m_document.Clear();
        return false;
    }
    // A successful parse with no root element still returns false, and that tree is not cleared.
    return m_document.RootElement() != nullptr;
}

bool XmlDocument::ParseDeclared(std::string_view bytes) {
    const std::string utf8 = XmlBytesToUtf8(bytes);
    return Parse(utf8);
}
