#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CMorFile;

// Keys of a PDF dictionary (names as written) and the value texts of their entries.
using PdfDictionary = std::map<QByteArray, QString>;

// Reads PDF tokens one byte at a time, either from a file through its buffered window or from a
// buffer of its own (an inflated object stream), whose end is then the end of the data. Every token
// reader starts with the current byte as the token's first byte and leaves the first byte after the
// token current; it returns false when the token is malformed or the data ends.
class CAmPdfTokenizer {
public:
    static constexpr int kMaxDepth = 64;         // arrays and dictionaries nested deeper fail
    static constexpr int kMaxTokenBytes = 4095;  // longest name or string kept
    static constexpr int kMaxStringSpan = 16384; // bytes a literal string may consume
    static constexpr int kMaxNumberBytes = 4094;

    explicit CAmPdfTokenizer(CMorFile& file) : m_file(file) {}

    // Moves the file to offset, leaving the buffer if one was in use; the next Next() reads the
    // byte at offset. False when offset lies outside the file or the window cannot be filled.
    bool Seek(int64_t offset);
    // Makes data (shared, not copied) the input; Next() then reads data[0].
    void UseBuffer(std::shared_ptr<const std::vector<uint8_t>> data);
    // With a buffer in use: makes data[position] the current byte.
    bool SetBufferPosition(int64_t position);
    bool UsingBuffer() const { return m_usingBuffer; }

    // Where the next byte comes from, with the current byte: to come back to after a detour.
    struct Place {
        bool usingBuffer = false;
        int64_t position = 0;
        uint8_t current = 0;
    };
    Place SavePlace() const;
    bool RestorePlace(const Place& place);

    // Reads the next byte into the current byte.
    bool Next();
    // Reads count bytes into bytes (replacing what it held): the current byte and the count - 1 after it;
    // the last becomes current. False when the data ends first.
    bool ReadBlock(size_t count, std::vector<uint8_t>& bytes);
    uint8_t Current() const { return m_current; }
    // Where the current byte lies: its offset in the file, or its index in the buffer in use.
    int64_t CurrentOffset() const;
    // How many bytes Next() has read, from the file and from buffers.
    uint64_t BytesRead() const { return m_bytesRead; }

    static bool IsWhitespace(uint8_t c);
    static bool IsDelimiter(uint8_t c);

    // Skips white space and comments ("%" to the end of the line).
    bool SkipWhitespace();
    // The current byte and the following ones must spell keyword; the byte after it becomes current.
    // The bytes are consumed whether or not they match.
    bool Expect(const char* keyword);
    // After a stream's dictionary: white space, the keyword "stream" and the white space after it, up to
    // the stream's first byte, which becomes current. A NUL there is data (UTF-16BE text starts with
    // one), not white space.
    bool EnterStreamData();
    bool ReadNumber(QString& text);
    // The name after "/", with its "#xx" escapes decoded.
    bool ReadName(QByteArray& name);
    bool ReadLiteralString(QString& text);
    // Entered with the byte after "<" current.
    bool ReadHexString(QString& text);
    // The entries of the dictionaries among its elements go into map when one is given (a decode
    // parameter array of one dictionary, for a filter array of one).
    bool ReadArray(QString& text, PdfDictionary* map = nullptr, int depth = 0);
    // Entered with the second "<" of "<<" current; entries go into map when one is given.
    bool ReadDictionary(PdfDictionary* map, int depth = 0);
    // What a pair handler tells ReadPairs: go on, or end the dictionary with true or false.
    enum class PairStep { kGoOn, kEndTrue, kEndFalse };
    using PairHandler = std::function<PairStep(const QByteArray& key, const QString& value)>;
    using NestedMapFor = std::function<PdfDictionary*(const QByteArray& key)>;
    // Entered with the byte after "<<" current: reads "/key value" pairs, handing each to onPair, up to
    // ">>", which is consumed and decides the result; any other byte ends the pairs with true. A value
    // that is a dictionary puts its entries into nestedMapFor(key) when that gives a map.
    bool ReadPairs(const PairHandler& onPair, const NestedMapFor& nestedMapFor = nullptr, int depth = 0);
    // Any value; a dictionary among them puts its entries into map (when given) and gives an empty text.
    bool ReadValue(QString& text, PdfDictionary* map, int depth = 0);
    // What the value last read by ReadValue (or handed to a pair handler) was.
    enum class ValueKind { kString, kReference, kOther };
    ValueKind LastValueKind() const { return m_lastValueKind; }
    // Entered with the object's first byte current: two numbers and "obj", then white space skipped. The
    // object number goes to number when one is given.
    bool ReadObjectHeader(int64_t* number = nullptr);

    // Decodes the bytes of a string: UTF-16 big-endian after FE FF, else UTF-8 when valid, else
    // Windows-1252; ends at the first NUL.
    static QString DecodeStringBytes(const QByteArray& bytes);

    // A name's bytes as written, each "#" followed by two hexadecimal digits replaced by the byte they give.
    static QByteArray DecodeNameEscapes(const QByteArray& written);
    // 0 to 15 for a hexadecimal digit, else -1.
    static int HexDigitValue(uint8_t c);

private:
    bool ReadValueOfKind(QString& text, PdfDictionary* map, int depth, ValueKind& kind);

    CMorFile& m_file;
    std::shared_ptr<const std::vector<uint8_t>> m_buffer;
    int64_t m_bufferIndex = 0; // next byte of the buffer to read
    bool m_usingBuffer = false;
    uint8_t m_current = 0;
    uint64_t m_bytesRead = 0;
    ValueKind m_lastValueKind = ValueKind::kOther;
};
