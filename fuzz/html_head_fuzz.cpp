// HTML head: the cut, the declared character set, and gumbo on the decoded head.
#include "documents/html/HtmlHead.h"
#include "documents/html/HtmlReader.h"
#include "model/DocumentProperties.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const size_t cut = HtmlHeadLength(page);
    if (cut > page.size())
        __builtin_trap();
    HtmlDeclaredCharset(page.substr(0, cut));
    HtmlHeadToUtf8(page.substr(0, cut));
    DocumentProperties properties;
    ReadHtmlBytes(page, properties);
    return 0;
}
