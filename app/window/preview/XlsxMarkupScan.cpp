/*
 * Reads decoded XML text one character at a time, following just enough markup to enforce the
 * limits of its class: the length of a construct, nesting depth, attributes per element,
 * namespaces declared by the open elements, and runs of blanks or of markup without text. Take
 * passes each character to Step. The first refusal stays in m_refusal, and every later Take
 * returns false at once. State lasts between calls, so a piece may end anywhere, even inside a
 * quoted value.
 */
#include "app/window/preview/XlsxMarkupScan.h"

namespace {

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// An attribute whose name begins with these five characters counts as a namespace declaration, so
// "xmlns" and "xmlns:r" both do.
constexpr char16_t kNamespacePrefix[] = u"xmlns";

} // namespace

bool CAmXlsxMarkupScan::Take(QStringView text) {
    if (!m_refusal.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!Step(c))
            return false;
    }
    return true;
}

bool CAmXlsxMarkupScan::Refuse(const char* why) {
    m_refusal = QString::fromLatin1(why);
    return false;
}

// A tag, comment, instruction or CDATA section has ended.
void CAmXlsxMarkupScan::EndConstruct() {
    // Resetting m_length here measures each construct and each run of text on its own.
    m_state = State::Text;
    m_length = 0;
}

// A tag, comment or instruction begins.
bool CAmXlsxMarkupScan::Markup() {
    // Only non-blank text resets this count (in TextCharacter), so tags with nothing but blanks
    // between them keep adding up.
    if (++m_markupRun > kMaxMarkupRun)
        return Refuse("It holds more markup without text between than any workbook.");
    return true;
}

// A character of text or CDATA.
bool CAmXlsxMarkupScan::TextCharacter(QChar c) {
    // Blanks count across markup; a non-blank character of text or CDATA resets both runs.
    if (!IsSpace(c)) {
        m_blankRun = 0;
        m_markupRun = 0;
    } else if (++m_blankRun > kMaxBlankRun) {
        return Refuse("It holds more blanks in a row than any workbook.");
    }
    return true;
}

// The name of an attribute has ended.
bool CAmXlsxMarkupScan::AttributeNamed() {
    // m_matched is 5 only when the name began with the whole prefix. The count goes to this tag's
    // m_declaring and to m_namespaces for all open elements.
    if (m_matched == 5) {
        ++m_declaring;
        if (++m_namespaces > kMaxNamespaces)
            return Refuse("It declares more namespaces at once than any workbook.");
    }
    return true;
}

bool CAmXlsxMarkupScan::Step(QChar c) {
    if (c.unicode() == 0)
        return Refuse("It holds a NUL character.");
    // "<" resets m_length, so a construct is counted from the character after it.
    if (++m_length > kMaxLength)
        return Refuse("It holds a tag, text or comment longer than any workbook's.");
    switch (m_state) {
    case State::Text:
        if (c == u'<') {
            m_state = State::Open;
            m_length = 0;
            return true;
        }
        return TextCharacter(c);
    case State::Open:
        if (c == u'?') {
            m_state = State::Instruction;
            m_matched = 0;
        } else if (c == u'!') {
            m_state = State::Bang;
            m_matched = 0;
            return true;
        } else if (c == u'/') {
            m_state = State::EndTag;
        } else {
            // Depth is the number of open elements in m_declared, so with 128 open, the next start
            // tag is refused.
            if (m_declared.size() >= size_t(kMaxDepth))
                return Refuse("Its elements nest deeper than any workbook's.");
            m_state = State::ElementName;
            m_attributes = 0;
            m_declaring = 0;
        }
        return Markup();
    case State::Bang:
        if (m_matched == 0)
            m_expected = c == u'-' ? u"--" : c == u'[' ? u"[CDATA[" : nullptr;
        if (!m_expected || c != m_expected[m_matched])
            return Refuse("It declares a document type, which the parts of a workbook never do.");
        if (m_expected[++m_matched] == 0) {
            m_state = m_expected[0] == u'-' ? State::Comment : State::CData;
            m_matched = 0;
            // A comment counts as markup, while a CDATA section counts as text through
            // TextCharacter.
            return m_state == State::Comment ? Markup() : true;
        }
        return true;
    case State::Comment:
        // m_matched counts the dashes just read, so ">" ends the comment after two or more of them
        // ("-->" or "--->").
        if (c == u'>' && m_matched >= 2)
            EndConstruct();
        m_matched = c == u'-' ? m_matched + 1 : 0;
        return true;
    case State::CData:
        // Here m_matched counts the "]" just read; "]]>" ends the section, and its last ">" is not
        // counted as text.
        if (c == u'>' && m_matched >= 2) {
            EndConstruct();
            return true;
        }
        m_matched = c == u']' ? m_matched + 1 : 0;
        return TextCharacter(c);
    case State::Instruction:
        // m_matched is 1 right after "?", so "?>" ends the instruction.
        if (c == u'>' && m_matched == 1)
            EndConstruct();
        m_matched = c == u'?' ? 1 : 0;
        return true;
    case State::EndTag:
        if (c == u'>') {
            EndConstruct();
            // An end tag takes back the namespaces its element declared; with no open element
            // recorded, nothing is taken.
            if (!m_declared.empty()) {
                m_namespaces -= m_declared.back();
                m_declared.pop_back();
            }
        }
        return true;
    case State::ElementName:
    case State::InTag:
        if (c == u'>') {
            EndConstruct();
            // Each open element records its own declarations so its end tag can subtract them; at
            // most 64 fit easily in uint8_t.
            m_declared.push_back(uint8_t(m_declaring));
        } else if (c == u'/') {
            m_state = State::SelfClosing;
        } else if (IsSpace(c)) {
            m_state = State::InTag;
        } else if (m_state == State::InTag) {
            if (++m_attributes > kMaxAttributes)
                return Refuse("An element of it has more attributes than any workbook's.");
            m_state = State::AttributeName;
            // -1 marks a name that cannot be a namespace declaration.
            m_matched = c == kNamespacePrefix[0] ? 1 : -1;
        }
        return true;
    case State::AttributeName:
        if (c == u'=' || IsSpace(c)) {
            m_state = c == u'=' ? State::BeforeValue : State::BeforeEquals;
            return AttributeNamed();
        }
        // Only the first five characters are compared; after them m_matched stays at 5 or -1.
        if (m_matched >= 0 && m_matched < 5)
            m_matched = c == kNamespacePrefix[m_matched] ? m_matched + 1 : -1;
        return true;
    case State::BeforeEquals:
        if (c == u'=')
            m_state = State::BeforeValue;
        else if (!IsSpace(c))
            m_state = State::InTag; // the parser stops here
        return true;
    case State::BeforeValue:
        if (c == u'"' || c == u'\'') {
            m_quote = c;
            m_state = State::Value;
        } else if (!IsSpace(c)) {
            m_state = State::InTag; // the parser stops here
        }
        return true;
    case State::Value:
        // Inside a quoted value, "<", ">" and "/" are plain data; only the same quote character
        // ends it.
        if (c == m_quote)
            m_state = State::InTag;
        return true;
    case State::SelfClosing:
        if (c == u'>') {
            EndConstruct();
            // A self-closing element never stays open, so its declarations are taken back at once
            // and nothing is pushed.
            m_namespaces -= m_declaring;
        } else {
            m_state = State::InTag; // the parser stops here
        }
        return true;
    }
    return true;
}
