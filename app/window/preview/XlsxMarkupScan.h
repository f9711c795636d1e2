#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// A look at the text of a workbook's XML part, in pieces as they are decoded, before the XML parser takes
// each piece: it follows the markup in one pass and refuses what no written workbook holds and what
// would cost the parser more than the text's length (its time grows with the square of the attributes of
// one element and with nesting times namespaces in scope). A part it lets through shows the parser no
// document type anywhere.
class CAmXlsxMarkupScan {
public:
    static constexpr int kMaxDepth = 128;
    static constexpr int kMaxAttributes = 64;         // of one element, namespace declarations included
    static constexpr int kMaxNamespaces = 64;         // declared by the open elements together
    static constexpr int64_t kMaxLength = 1 << 20;    // of one tag, text, comment, instruction or CDATA
    static constexpr int64_t kMaxBlankRun = 1 << 20;  // blanks, across markup, since the last other text
    static constexpr int64_t kMaxMarkupRun = 1 << 20; // tags, comments and instructions with no text between

    // False with Refusal() set when the piece (after those before it) holds what is refused.
    bool Take(QStringView text);
    const QString& Refusal() const { return m_refusal; }

private:
    enum class State {
        Text,
        Open,        // after "<"
        Bang,        // after "<!": "--" or "[CDATA[" follows
        Comment,     // until "-->"
        CData,       // until "]]>"
        Instruction, // until "?>"
        EndTag,      // until ">"
        ElementName, // of a start tag
        InTag,       // between attributes
        AttributeName,
        BeforeEquals,
        BeforeValue,
        Value,       // quoted by m_quote
        SelfClosing, // after "/" in a start tag
    };

    bool Step(QChar c);
    void EndConstruct();
    bool Refuse(const char* why);
    bool Markup();
    bool TextCharacter(QChar c);
    bool AttributeNamed();

    State m_state = State::Text;
    QString m_refusal;
    QChar m_quote;
    const char16_t* m_expected = nullptr; // "--" or "[CDATA[" after "<!"
    int m_matched = 0;    // characters of m_expected, of "xmlns" (-1: another name) or of a closing sequence
    int m_attributes = 0; // of the start tag being read
    int m_declaring = 0;  // namespaces the start tag being read declares
    int m_namespaces = 0; // declared by the open elements
    int64_t m_length = 0; // of the construct being read
    std::vector<uint8_t> m_declared; // namespaces declared by each open element
    int64_t m_blankRun = 0;
    int64_t m_markupRun = 0;
};
