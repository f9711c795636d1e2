#pragma once

#include <QString>

#include <gumbo.h>

struct DocumentProperties;

// Pages are read no further than this.
constexpr uint32_t kHtmlReadLimit = 524288;

// Fills the title, author, keywords, application and subject of a web page from its head: the first
// 512 KiB of the file, cut where the head ends, decoded by the page's character set. Always false.
bool ReadHtmlProperties(const QString& path, DocumentProperties& properties);

// Takes the title and the author, keywords, application-name and description meta elements of the
// first head element among the root's children.
void ExtractHtmlMeta(const GumboNode* root, DocumentProperties& properties);

// Parses page bytes (up to the read limit) as ReadHtmlProperties does after reading them.
void ReadHtmlBytes(std::string_view bytes, DocumentProperties& properties);
