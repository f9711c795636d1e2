/*
 * Fills a page's title and selected meta values into DocumentProperties. ReadHtmlProperties loads
 * up to kHtmlReadLimit bytes and hands them to ReadHtmlBytes. ReadHtmlBytes cuts them to the head,
 * makes them UTF-8, parses them with Gumbo and passes the tree to ExtractHtmlMeta. TakeMeta and
 * Take copy single values into their fields.
 */
#include "documents/html/HtmlReader.h"

#include "documents/html/HtmlHead.h"
#include "documents/xml/TextEncoding.h"
#include "model/DocumentProperties.h"
#include "platform/MorFile.h"

#include <string>
#include <strings.h>

namespace {

// A null or empty value leaves the field as it was, while a later non-empty value overwrites an
// earlier one.
void Take(const char* utf8, QString& field) {
    if (utf8 == nullptr || *utf8 == '\0')
        return;
    const QString text = QString::fromUtf8(utf8);
    if (!text.isEmpty())
        field = text;
}

void TakeMeta(const GumboElement& meta, DocumentProperties& p) {
    const char* name = nullptr;
    const char* content = nullptr;
    // When name or content is repeated, the last attribute of each wins.
    for (unsigned int i = 0; i < meta.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(meta.attributes.data[i]);
        if (strcasecmp(attribute->name, "name") == 0)
            name = attribute->value;
        else if (strcasecmp(attribute->name, "content") == 0)
            content = attribute->value;
    }
    if (name == nullptr || content == nullptr)
        return;
    // Names compare without regard to case, and "description" fills the subject field.
    if (strcasecmp(name, "author") == 0)
        Take(content, p.m_strAuthor);
    else if (strcasecmp(name, "keywords") == 0)
        Take(content, p.m_strKeywords);
    else if (strcasecmp(name, "application-name") == 0)
        Take(content, p.m_strAppName);
    else if (strcasecmp(name, "description") == 0)
        Take(content, p.m_strSubject);
}

} // namespace

void ExtractHtmlMeta(const GumboNode* root, DocumentProperties& p) {
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboNode* head = nullptr;
    const GumboVector& children = root->v.element.children;
    // Only the root's direct children are searched, and the loop stops at the first head.
    for (unsigned int i = 0; i < children.length && head == nullptr; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_HEAD)
            head = child;
    }
    if (head == nullptr)
        return;
    const GumboVector& items = head->v.element.children;
    // Only direct children of the head are read, so a meta nested in noscript is not reached.
    for (unsigned int i = 0; i < items.length; ++i) {
        const auto* item = static_cast<const GumboNode*>(items.data[i]);
        if (item->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& element = item->v.element;
        // A title needs exactly one text or whitespace child. An empty title has none and is
        // skipped.
        if (element.tag == GUMBO_TAG_TITLE && element.children.length == 1) {
            const auto* text = static_cast<const GumboNode*>(element.children.data[0]);
            if (text->type == GUMBO_NODE_TEXT || text->type == GUMBO_NODE_WHITESPACE)
                Take(text->v.text.text, p.m_strTitle);
        } else if (element.tag == GUMBO_TAG_META && element.attributes.length > 0) {
            TakeMeta(element, p);
        }
    }
}

void ReadHtmlBytes(std::string_view bytes, DocumentProperties& p) {
    // The limit is applied again for callers that pass bytes directly.
    if (bytes.size() > kHtmlReadLimit)
        bytes = bytes.substr(0, kHtmlReadLimit);
    if (bytes.empty())
        return;
    // A UTF-16 page is made UTF-8 before its head is looked for; other pages are cut first.
    std::string utf8;
    // The "& ~1" drops a trailing odd byte, so 7 bytes after the mark become 6. A failed
    // conversion gives an empty string, whose head length is 0.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        const char* charset = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        utf8 =
            CharsetToUtf8(bytes.substr(2, (bytes.size() - 2) & ~size_t{1}), charset).value_or(std::string());
        // The cut is made after conversion because HtmlHeadLength scans single-byte ASCII.
        utf8.resize(HtmlHeadLength(utf8));
    } else {
        utf8 = HtmlHeadToUtf8(bytes.substr(0, HtmlHeadLength(bytes)));
    }
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
    if (output == nullptr)
        return;
    ExtractHtmlMeta(output->root, p);
    // Take has already copied the values into QStrings, so nothing points into the tree once it is
    // freed.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

bool ReadHtmlProperties(const QString& path, DocumentProperties& p) {
    CMorFile file;
    if (!file.Open(path)) {
        file.Close();
        return false;
    }
    // The buffer is sized to the file capped at the limit. The resize to count then keeps only
    // what Read reports.
    std::string bytes(static_cast<size_t>(std::min<int64_t>(file.Size(), kHtmlReadLimit)), '\0');
    uint32_t count = static_cast<uint32_t>(bytes.size());
    file.Read(bytes.data(), count);
    bytes.resize(count);
    file.Close();
    ReadHtmlBytes(bytes, p);
    return false;
}
