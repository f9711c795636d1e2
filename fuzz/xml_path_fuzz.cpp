// XML layer: the first line is a path, the rest a document parsed as UTF-8 and by its declaration; the
// path is asked as every kind of query, and read as a duration and a number.
#include "documents/xml/PropertyText.h"
#include "documents/xml/XmlSelection.h"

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
        XmlSelection selection;
        const XmlSelection::Query texts = selection.AddTexts(path);
        const XmlSelection::Query items = selection.AddItems(path);
        const XmlSelection::Query paragraphs = selection.AddParagraphs(path);
        const bool parsed = declared ? selection.ParseDeclared(xml) : selection.Parse(xml);
        // A document that does not parse answers nothing; one that does held no more than its nesting.
        for (const XmlSelection::Query query : {texts, items, paragraphs}) {
            if (!parsed && (selection.MatchCount(query) != 0 || !selection.Answer(query).isEmpty()))
                __builtin_trap();
        }
        if (selection.PeakOpenElements() > kMaxXmlDepth)
            __builtin_trap();
        if (selection.MatchCount(items) != selection.MatchCount(texts))
            __builtin_trap();
    }
    return 0;
}
