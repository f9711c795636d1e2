#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <vector>

// One property value of a property set, as stored: its type and its bits.
struct PropValue {
    enum Type : uint16_t {
        VT_EMPTY = 0,
        VT_I2 = 2,
        VT_I4 = 3,
        VT_BSTR = 8,
        VT_BOOL = 11,
        VT_UI2 = 18,
        VT_UI4 = 19,
        VT_I8 = 20,
        VT_UI8 = 21,
        VT_LPSTR = 30,
        VT_LPWSTR = 31,
        VT_FILETIME = 64,
    };
    uint16_t type = VT_EMPTY;
    uint64_t bits = 0; // integers (as stored, zero-extended) and FILETIME
    QByteArray bytes;  // VT_LPSTR and VT_BSTR: the stored bytes up to the first NUL (code page text)
    QString wide;      // VT_LPWSTR: the characters up to the first NUL
};

// The section of one format id in a property set stream. Every count, offset and length is checked
// against the section, and the section against the stream.
class CPropertySet {
public:
    // False when the stream is no property set or has no section of the format id.
    bool Parse(const std::vector<uint8_t>& stream, const QUuid& fmtid);
    // False when the section has no such property or its value does not fit.
    bool Read(uint32_t pid, PropValue& value) const;

private:
    const uint8_t* m_section = nullptr;
    uint32_t m_sectionSize = 0;
    std::map<uint32_t, uint32_t> m_offsets; // property id to offset in the section
    bool m_codePage1200 = false;            // VT_LPSTR and VT_BSTR hold UTF-16LE
};

// The code page of the set (property 1) as a 16-bit value; 0 (the ANSI rule of the program) when the set
// has none or one of another type.
uint16_t GetPropertySetCodePage(const CPropertySet& set);
// Text values into target (emptied first): wide strings as they are, ANSI strings converted from the code
// page and trimmed of white space at both ends; other types leave the target empty.
void PropVariantToText(const PropValue& value, uint16_t codePage, QString& target);
// 16-bit integers zero-extended, 32-bit integers as they are, a FILETIME as seconds (truncated): each sets
// the present flag, cleared first. Other types leave the integer as it was.
void PropVariantToInt(const PropValue& value, int32_t& target, uint8_t& present);
