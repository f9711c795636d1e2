// XML layer: the first line is a path, the rest a document parsed as UTF-8 and by its declaration; the
// path is evaluated with every query, and read as a duration and a number.
#include "documents/xml/PropertyText.h"
#include "documents/xml/XmlDocument.h"
#include "documents/xml/XmlPath.h"
#include "documents/xml/XmlQueries.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    const std::string_view xml =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const QString pathText = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    int32_t seconds = 0;
    ParseIsoDuration(pathText, seconds);
    OptionalInt32 number;
    TextToInt(pathText, number);
    for (int declared = 0; declared < 2; ++declared) {
        XmlDocument document;
        const bool parsed = declared ? document.ParseDeclared(xml) : document.Parse(xml);
        const std::vector<XmlNode> nodes = SelectNodes(document, path);
        if (!parsed && !nodes.empty())
            __builtin_trap();
        for (const XmlNode& node : nodes) {
            if (node.element == nullptr)
                __builtin_trap();
            FirstChildText(node);
        }
        SelectNodesText(document, path);
        SelectNodeItems(document, path);
    }
    return 0;
}
