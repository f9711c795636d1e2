/*
 * Turns PDF bytes into token texts one current byte at a time, reading from the file or from a
 * shared buffer set by UseBuffer. Next moves the single current byte that every reader looks at.
 * ReadValue dispatches on that byte to the string, name, number, array and dictionary readers,
 * which call back into it with a depth that kMaxDepth bounds. Values come back as text: names
 * without their slash, strings through DecodePdfStringBytes, arrays as their elements joined by
 * blanks, and references as "n g R". Dictionary entries go into a caller's map or to a pair
 * handler. SavePlace and RestorePlace return to a point within the same source.
 */
#include "documents/pdf/PdfTokenizer.h"

#include "documents/pdf/PdfText.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <cstring>

bool CAmPdfTokenizer::Seek(int64_t offset) {
    // The buffer is dropped before the checks, so even a failed Seek ends buffer mode.
    m_usingBuffer = false;
    m_buffer.reset();
    if (offset < 0 || offset >= m_file.Size())
        return false;
    return m_file.SeekNear(offset) && m_file.Position() == offset;
}

void CAmPdfTokenizer::UseBuffer(std::shared_ptr<const std::vector<uint8_t>> data) {
    // A null data becomes an empty buffer, so m_buffer can always be dereferenced, and the first
    // Next simply fails.
    m_buffer = data ? std::move(data) : std::make_shared<const std::vector<uint8_t>>();
    m_bufferIndex = 0;
    m_usingBuffer = true;
}

bool CAmPdfTokenizer::SetBufferPosition(int64_t position) {
    if (!m_usingBuffer || position < 0 || position >= static_cast<int64_t>(m_buffer->size()))
        return false;
    m_bufferIndex = position;
    // Next reads data[position] into the current byte and moves the index one past it: position 5
    // leaves data[5] current and the index at 6.
    return Next();
}

CAmPdfTokenizer::Place CAmPdfTokenizer::SavePlace() const {
    Place place;
    place.usingBuffer = m_usingBuffer;
    // In both modes the saved position is one past the current byte, which is where the next Next
    // reads from.
    place.position = m_usingBuffer ? m_bufferIndex : m_file.Position();
    place.current = m_current;
    return place;
}

bool CAmPdfTokenizer::RestorePlace(const Place& place) {
    if (place.usingBuffer != m_usingBuffer)
        return false;
    if (m_usingBuffer) {
        m_bufferIndex = place.position;
    } else {
        // The next byte to read may be the end of the file: seek to the byte before and read it.
        if (place.position <= 0 || place.position > m_file.Size())
            return false;
        // Reading the byte before the saved position leaves the file exactly at that position. The
        // byte just read is then replaced by the saved current byte.
        if (!m_file.SeekNear(place.position - 1) || !Next())
            return false;
    }
    m_current = place.current;
    return true;
}

int64_t CAmPdfTokenizer::CurrentOffset() const {
    // Both sources stand one past the current byte, hence the - 1: after Seek(100) and one Next,
    // this gives 100.
    return (m_usingBuffer ? m_bufferIndex : m_file.Position()) - 1;
}

bool CAmPdfTokenizer::Next() {
    if (m_usingBuffer) {
        if (m_bufferIndex >= static_cast<int64_t>(m_buffer->size()))
            return false;
        m_current = (*m_buffer)[static_cast<size_t>(m_bufferIndex++)];
        ++m_bytesRead;
        return true;
    }
    uint8_t byte = 0;
    if (!m_file.ReadByte(byte))
        return false;
    m_current = byte;
    ++m_bytesRead;
    return true;
}

bool CAmPdfTokenizer::ReadBlock(size_t count, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (count == 0)
        return false;
    // Within what the data still holds, so that a length read from the file costs no more than its size.
    const int64_t left = m_usingBuffer ? static_cast<int64_t>(m_buffer->size()) - m_bufferIndex
                                       : m_file.Size() - m_file.Position();
    // The current byte is the block's first, so only count - 1 bytes must remain. With the current
    // byte at offset 99 of a 110-byte file, 10 bytes are left, so count 11 passes and 12 fails
    // before any allocation.
    if (count - 1 > static_cast<uint64_t>(left))
        return false;
    bytes.resize(count);
    bytes[0] = m_current;
    size_t filled = 1;
    if (m_usingBuffer) {
        std::memcpy(bytes.data() + 1, m_buffer->data() + m_bufferIndex, count - 1);
        m_bufferIndex += static_cast<int64_t>(count - 1);
        filled = count;
    }
    // From the file the block comes in pieces of at most CMorFile::kWindowSize bytes; a piece of 0
    // stops the loop early.
    while (filled < count) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count - filled, CMorFile::kWindowSize));
        m_file.Read(bytes.data() + filled, piece);
        if (piece == 0)
            break;
        filled += piece;
    }
    // The current byte was counted when Next read it, so only the filled - 1 new bytes are added,
    // even when the read stops short.
    m_bytesRead += filled - 1;
    if (filled < count) {
        bytes.clear();
        return false;
    }
    // The block's last byte becomes current, as if Next had read it; the next Next reads the byte
    // after the block.
    m_current = bytes.back();
    return true;
}

bool CAmPdfTokenizer::IsWhitespace(uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool CAmPdfTokenizer::IsDelimiter(uint8_t c) {
    // 0 is excluded first because strchr would match the string's own terminator.
    return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool CAmPdfTokenizer::SkipWhitespace() {
    for (;;) {
        // A comment runs up to a CR or LF; that line end is then passed by the Next at the bottom,
        // like any white space.
        if (m_current == '%') {
            while (m_current != '\r' && m_current != '\n')
                if (!Next())
                    return false;
        } else if (!IsWhitespace(m_current)) {
            return true;
        }
        // Data that ends inside white space or a comment gives false, although nothing malformed
        // was read.
        if (!Next())
            return false;
    }
}

bool CAmPdfTokenizer::EnterStreamData() {
    if (!SkipWhitespace() || !Expect("stream"))
        return false;
    // Every white-space byte after the keyword is skipped, CR LF or more, up to the first other
    // byte or a NUL.
    while (m_current != 0x00 && IsWhitespace(m_current)) {
        if (!Next())
            return false;
    }
    return true;
}

bool CAmPdfTokenizer::Expect(const char* keyword) {
    // A mismatch is remembered while reading goes on, so the same number of bytes is consumed
    // either way.
    bool match = true;
    for (const char* k = keyword; *k; ++k) {
        if (m_current != static_cast<uint8_t>(*k))
            match = false;
        // Each matched byte needs a byte after it, so a keyword that ends the data fails even when
        // it matches.
        if (!Next())
            return false;
    }
    return match;
}

bool CAmPdfTokenizer::ReadNumber(QString& text) {
    // Any run of signs, dots and digits is one number text, so "1.2.3" and "+-4" come back whole.
    // A number also needs a following byte to end it.
    auto isNumberByte = [](uint8_t c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); };
    if (!isNumberByte(m_current))
        return false;
    QByteArray bytes;
    while (isNumberByte(m_current)) {
        if (bytes.size() >= kMaxNumberBytes)
            return false;
        bytes.append(static_cast<char>(m_current));
        if (!Next())
            return false;
    }
    text = QString::fromLatin1(bytes);
    return true;
}

bool CAmPdfTokenizer::ReadName(QByteArray& name) {
    if (m_current != '/')
        return false;
    QByteArray bytes;
    if (!Next())
        return false;
    // Stops at white space or a delimiter. The limit counts the written bytes before escapes
    // shrink them, and "/" directly before a delimiter gives an empty name.
    while (!IsWhitespace(m_current) && !IsDelimiter(m_current)) {
        if (bytes.size() >= kMaxTokenBytes)
            return false;
        bytes.append(static_cast<char>(m_current));
        if (!Next())
            return false;
    }
    name = DecodeNameEscapes(bytes);
    return true;
}

QByteArray CAmPdfTokenizer::DecodeNameEscapes(const QByteArray& written) {
    if (!written.contains('#'))
        return written;
    // "#" and two hexadecimal digits stand for one byte; any other "#" (and "#00", which names no byte)
    // stays as written.
    QByteArray name;
    name.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        // "A#20B" gives A, the byte 0x20 and B. A "#" with fewer than two bytes after it, or
        // without two hex digits after it, is copied as it is.
        if (written[i] == '#' && i + 2 < written.size()) {
            const int high = HexDigitValue(static_cast<uint8_t>(written[i + 1]));
            const int low = HexDigitValue(static_cast<uint8_t>(written[i + 2]));
            if (high >= 0 && low >= 0 && high * 16 + low != 0) {
                name.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        name.append(written[i]);
    }
    return name;
}

int CAmPdfTokenizer::HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool CAmPdfTokenizer::ReadLiteralString(QString& text) {
    if (m_current != '(')
        return false;
    QByteArray bytes;
    // depth counts unescaped parentheses, including the opening one, so "(a(b)c)" keeps its inner
    // pair and ends only at the last ")".
    int depth = 1;
    int consumed = 0;
    // keep drops CR and LF unless the bytes so far start with FE FF. Escapes pass through keep
    // too, so \n and \r also vanish from other strings. keep gives false once kMaxTokenBytes bytes
    // are held.
    auto keep = [&bytes](uint8_t c) {
        if ((c == '\r' || c == '\n') && !bytes.startsWith("\xFE\xFF"))
            return true;
        if (bytes.size() >= kMaxTokenBytes)
            return false;
        bytes.append(static_cast<char>(c));
        return true;
    };
    bool pending = false; // the current byte is still to be taken (it ended an octal escape)
    while (consumed < kMaxStringSpan) {
        if (!pending) {
            if (!Next())
                return false;
            ++consumed;
        }
        pending = false;
        const uint8_t c = m_current;
        if (c == '\\') {
            if (!Next())
                return false;
            ++consumed;
            const uint8_t e = m_current;
            uint8_t out = e;
            // Up to three octal digits are read, and & 0xFF keeps the low byte, so \101 gives 65
            // and \777 gives 255. A non-digit after one or two digits stays current as pending,
            // and the next pass takes it without reading.
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int digits = 1; digits < 3; ++digits) {
                    if (!Next())
                        return false;
                    ++consumed;
                    if (m_current < '0' || m_current > '7') {
                        pending = true;
                        break;
                    }
                    value = value * 8 + (m_current - '0');
                }
                out = static_cast<uint8_t>(value & 0xFF);
            } else if (e == '\r' || e == '\n') {
                continue;
            } else if (e == 'n') {
                out = '\n';
            } else if (e == 'r') {
                out = '\r';
            } else if (e == 't') {
                out = '\t';
            } else if (e == 'b') {
                out = '\b';
            } else if (e == 'f') {
                out = '\f';
            }
            // Any other escaped byte, such as a parenthesis or a backslash, stands for itself and
            // leaves depth unchanged.
            if (!keep(out))
                return false;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            if (!Next())
                return false;
            break;
        }
        if (!keep(c))
            return false;
    }
    text = DecodeStringBytes(bytes);
    return true;
}

bool CAmPdfTokenizer::ReadHexString(QString& text) {
    // White space between digits is ignored; an odd last digit stands for its high half (as if a 0
    // followed).
    QByteArray bytes;
    // high holds the first digit of a pair until the second arrives: "<4 1>" gives the byte 0x41,
    // and "<7>" gives 0x70.
    int high = -1;
    while (m_current != '>') {
        if (!IsWhitespace(m_current)) {
            const int digit = HexDigitValue(m_current);
            if (digit < 0)
                return false;
            if (high < 0) {
                high = digit;
            } else {
                if (bytes.size() >= kMaxTokenBytes)
                    return false;
                bytes.append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        if (!Next())
            return false;
    }
    if (high >= 0) {
        if (bytes.size() >= kMaxTokenBytes)
            return false;
        bytes.append(static_cast<char>(high * 16));
    }
    if (!Next())
        return false;
    text = DecodeStringBytes(bytes);
    return true;
}

bool CAmPdfTokenizer::ReadArray(QString& text, PdfDictionary* map, int depth) {
    // Depth is checked here and elements are read one level deeper, so kMaxDepth limits arrays and
    // dictionaries nested inside each other.
    if (m_current != '[' || depth >= kMaxDepth)
        return false;
    if (!Next() || !SkipWhitespace())
        return false;
    QString joined;
    while (m_current != ']') {
        QString element;
        // The same map goes to every element, so the entries of every dictionary in the array land
        // in one map, and a later key replaces an earlier one.
        if (!ReadValue(element, map, depth + 1) || !SkipWhitespace())
            return false;
        // "[1 0 R /Name (x)]" gives "1 0 R Name x". A dictionary element adds an empty text,
        // trimmed drops the leading blank, and an empty array gives an empty text.
        joined += QLatin1Char(' ') + element;
    }
    if (!Next() || !SkipWhitespace())
        return false;
    text = joined.trimmed();
    return true;
}

bool CAmPdfTokenizer::ReadPairs(const PairHandler& onPair, const NestedMapFor& nestedMapFor, int depth) {
    if (!SkipWhitespace())
        return false;
    while (m_current == '/') {
        QByteArray key;
        QString value;
        if (!ReadName(key) || !SkipWhitespace())
            return false;
        // With no nestedMapFor, or when it gives null, a nested dictionary's entries are read and
        // then dropped.
        PdfDictionary* nested = nestedMapFor ? nestedMapFor(key) : nullptr;
        if (!ReadValue(value, nested, depth + 1))
            return false;
        if (onPair) {
            // ReadValue has already set m_lastValueKind, so the handler can ask LastValueKind
            // about this value.
            const PairStep step = onPair(key, value);
            if (step != PairStep::kGoOn)
                return step == PairStep::kEndTrue;
        }
        if (!SkipWhitespace())
            return false;
    }
    // Any byte other than "/" or ">" ends the pairs with true and is left unconsumed.
    if (m_current == '>')
        return Expect(">>");
    return true;
}

bool CAmPdfTokenizer::ReadDictionary(PdfDictionary* map, int depth) {
    // Expect consumes the second "<", leaving the first byte inside the dictionary current for
    // ReadPairs.
    if (depth >= kMaxDepth || !Expect("<"))
        return false;
    PairHandler store;
    // Without a map, store stays empty, and ReadPairs reads the entries without keeping them.
    if (map)
        store = [map](const QByteArray& key, const QString& value) {
            (*map)[key] = value;
            return PairStep::kGoOn;
        };
    return ReadPairs(store, nullptr, depth);
}

bool CAmPdfTokenizer::ReadValue(QString& text, PdfDictionary* map, int depth) {
    // Set after the value, so that the values inside an array or dictionary do not decide it.
    ValueKind kind = ValueKind::kOther;
    const bool read = ReadValueOfKind(text, map, depth, kind);
    m_lastValueKind = kind;
    return read;
}

bool CAmPdfTokenizer::ReadValueOfKind(QString& text, PdfDictionary* map, int depth, ValueKind& kind) {
    if (depth > kMaxDepth)
        return false;
    switch (m_current) {
    case '(':
        kind = ValueKind::kString;
        return ReadLiteralString(text);
    // A number led by a sign is read alone, so "-1 0 R" is never taken as a reference.
    case '+':
    case '-':
        return ReadNumber(text);
    case '/': {
        QByteArray name;
        if (!ReadName(name))
            return false;
        // The text has no leading slash: "/Type" gives "Type".
        text = QString::fromLatin1(name);
        return true;
    }
    case '<':
        // The byte after "<" decides the case: a second "<" opens a dictionary, whose text is
        // empty, and anything else starts a hex string.
        if (!Next())
            return false;
        if (m_current == '<') {
            text.clear();
            return ReadDictionary(map, depth);
        }
        kind = ValueKind::kString;
        return ReadHexString(text);
    case '[':
        return ReadArray(text, map, depth);
    // Keywords are chosen by their first byte and then spelled out by Expect; a mismatch still
    // consumes the keyword's length.
    case 'f':
        text = QStringLiteral("false");
        return Expect("false");
    case 'n':
        text.clear();
        return Expect("null");
    case 't':
        text = QStringLiteral("true");
        return Expect("true");
    default:
        break;
    }
    if (m_current != '.' && (m_current < '0' || m_current > '9'))
        return false;
    QString first;
    if (!ReadNumber(first) || !SkipWhitespace())
        return false;
    // A second number is tried only when a digit comes next; otherwise the first number stands
    // alone, as in "/Count 3 /Kids".
    if (m_current < '0' || m_current > '9') {
        text = first;
        return true;
    }
    QString second;
    if (!ReadNumber(second) || !SkipWhitespace())
        return false;
    // Two numbers followed by R form a reference: "12 0 R" gives the text "12 0 R" with kind
    // kReference.
    if (m_current == 'R') {
        if (!Expect("R"))
            return false;
        text = first + QLatin1Char(' ') + second + QStringLiteral(" R");
        kind = ValueKind::kReference;
        return true;
    }
    // Two numbers without R come back as one text, "1 2", and the next byte stays current. Inside
    // "[1 2 3]" the result still joins to "1 2 3".
    text = first + QLatin1Char(' ') + second;
    return true;
}

bool CAmPdfTokenizer::ReadObjectHeader(int64_t* number) {
    QString numberText;
    QString generation;
    // The generation is read but discarded: "12 0 obj" gives 12.
    if (!ReadNumber(numberText) || !SkipWhitespace() || !ReadNumber(generation) || !SkipWhitespace() ||
        !Expect("obj") || !SkipWhitespace())
        return false;
    if (number)
        *number = PdfDecimal(numberText);
    return true;
}

QString CAmPdfTokenizer::DecodeStringBytes(const QByteArray& bytes) {
    return DecodePdfStringBytes(bytes);
}
