/*
 * Drives expat over a whole document in one call and turns its callbacks into XmlEventHandler
 * events. StreamXml picks the input encoding, cuts the text at its first NUL, creates the parser
 * and lets an ExpatBridge collect character data into runs. The bridge flushes a run before every
 * element start and end, comment, instruction and CDATA boundary, so the handler sees each run
 * whole and in document order. The bridge can stop the parse with a reason of its own, which
 * StreamXml then reports in place of expat's message.
 */
#include "documents/xml/XmlStream.h"

#include "documents/xml/TextEncoding.h"

#include <expat.h>

#include <limits>
#include <memory>
#include <string>

namespace {

// Only the four XML white-space characters count, and an empty view is blank as well.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Feeds expat's callbacks to a handler, joining character data into runs.
class ExpatBridge {
public:
    ExpatBridge(XML_Parser parser, XmlEventHandler& handler) : m_parser(parser), m_handler(handler) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ExpatBridge::Start, &ExpatBridge::End);
        XML_SetCharacterDataHandler(parser, &ExpatBridge::Characters);
        XML_SetCdataSectionHandler(parser, &ExpatBridge::CdataStart, &ExpatBridge::CdataEnd);
        XML_SetCommentHandler(parser, &ExpatBridge::Comment);
        XML_SetProcessingInstructionHandler(parser, &ExpatBridge::Instruction);
        XML_SetStartDoctypeDeclHandler(parser, &ExpatBridge::Doctype);
        XML_SetSkippedEntityHandler(parser, &ExpatBridge::Skipped);
    }

    const QString& Refusal() const { return m_refusal; }

private:
    // The user data set in the constructor is this bridge, so each static callback gets it back
    // here.
    static ExpatBridge& Of(void* data) { return *static_cast<ExpatBridge*>(data); }

    // XML_FALSE means the parse cannot be resumed, so XML_Parse returns an error once this
    // callback is done.
    void Refuse(const char* reason) {
        m_refusal = QString::fromLatin1(reason);
        XML_StopParser(m_parser, XML_FALSE);
    }

    // A run inside CDATA is passed on even when it is all white space; an empty run, such as that
    // of an empty CDATA section, is not passed on.
    void Flush() {
        if (!m_run.empty() && (m_inCdata || !IsBlank(m_run)))
            m_handler.OnText(m_run, m_inCdata);
        m_run.clear();
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        ExpatBridge& self = Of(data);
        self.Flush();
        // The count includes the element being opened, so the 99th nested level is refused before
        // the handler sees it.
        if (++self.m_depth > kMaxXmlDepth)
            return self.Refuse("elements nested too deep");
        // Only the attributes written in the tag: none comes from a declaration.
        const int specified = XML_GetSpecifiedAttributeCount(self.m_parser);
        self.m_handler.OnStart(name,
                               std::span<const char* const>(attributes, static_cast<size_t>(specified)));
    }

    static void XMLCALL End(void* data, const XML_Char*) {
        ExpatBridge& self = Of(data);
        self.Flush();
        --self.m_depth;
        self.m_handler.OnEnd();
    }

    // Expat may split character data over several calls; they are only joined here and passed on
    // at the next Flush.
    static void XMLCALL Characters(void* data, const XML_Char* text, int length) {
        Of(data).m_run.append(text, static_cast<size_t>(length));
    }

    // Flushing at both ends keeps the text before, inside and after a CDATA section as separate
    // runs, each with its own cdata flag.
    static void XMLCALL CdataStart(void* data) {
        ExpatBridge& self = Of(data);
        self.Flush();
        self.m_inCdata = true;
    }

    static void XMLCALL CdataEnd(void* data) {
        ExpatBridge& self = Of(data);
        self.Flush();
        self.m_inCdata = false;
    }

    static void XMLCALL Comment(void* data, const XML_Char*) {
        ExpatBridge& self = Of(data);
        self.Flush();
        self.m_handler.OnOther();
    }

    static void XMLCALL Instruction(void* data, const XML_Char*, const XML_Char*) {
        ExpatBridge& self = Of(data);
        self.Flush();
        self.m_handler.OnOther();
    }

    static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int hasInternalSubset) {
        if (hasInternalSubset)
            Of(data).Refuse("a document type declaration with declarations of its own");
    }

    // A reference to an entity of a declaration that is not read.
    static void XMLCALL Skipped(void* data, const XML_Char* name, int parameterEntity) {
        // Parameter entities are dropped; a general entity that is not expanded goes into the text
        // as its reference, so &nbsp; stays &nbsp;.
        if (!parameterEntity)
            Of(data).m_run.append("&").append(name).append(";");
    }

    XML_Parser m_parser;
    XmlEventHandler& m_handler;
    std::string m_run;
    bool m_inCdata = false;
    size_t m_depth = 0;
    QString m_refusal;
};

// Where UTF-16 text ends: at its first NUL code unit, else at the end of the bytes.
size_t Utf16TextEnd(std::string_view bytes) {
    // Only code units at even offsets are looked at, so a zero byte of one unit next to a zero
    // byte of the next is not taken for NUL: the bytes 'a' 0 0 0 end at 2. An odd trailing byte
    // stays in.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\0' && bytes[i + 1] == '\0')
            return i;
    }
    return bytes.size();
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

bool StreamXml(std::string_view xml, XmlEventHandler& handler, QString* error) {
    const char* encoding = XmlUtf16Encoding(xml);
    // Owns the converted text that xml points at afterwards, so it has to live until XML_Parse is
    // done.
    std::string repaired;
    if (encoding != nullptr) {
        xml = xml.substr(0, Utf16TextEnd(xml));
    } else {
        encoding = "UTF-8";
        xml = xml.substr(0, xml.find('\0'));
        // Invalid UTF-8 goes through CharsetToUtf8 before parsing; when that gives nothing, an
        // empty text is parsed, which expat rejects as having no element.
        if (!IsValidUtf8(xml)) {
            repaired = CharsetToUtf8(xml, "UTF-8").value_or(std::string());
            xml = repaired;
        }
    }
    // The encoding given here overrides the one the document declares.
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(encoding));
    // XML_Parse takes an int length, so a longer text cannot be passed in one call and is treated
    // like a parser that did not start.
    if (!parser || xml.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        if (error)
            *error = QStringLiteral("the XML parser could not start");
        return false;
    }
    // Together with the bridge's refusal of internal subsets, this keeps parameter entities from
    // being read.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    ExpatBridge bridge(parser.get(), handler);
    // The whole text goes in one call marked final, so no further call is needed to end the
    // document.
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK)
        return true;
    if (error) {
        const QString reason = bridge.Refusal().isEmpty()
                                   ? QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get())))
                                   : bridge.Refusal();
        *error = QStringLiteral("line %1: %2").arg(XML_GetCurrentLineNumber(parser.get())).arg(reason);
    }
    return false;
}
