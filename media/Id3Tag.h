#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class CMorFile;
struct CAmPropertyRecords;

// The music-tag texts of an ID3 tag. Several values of one field, in one frame or in several frames of one
// id, are joined by " / "; the year is the recording date as the tag gives it.
struct Id3Values {
    QString title;
    QString artist;
    QString album;
    QString year;
    QString track;
    QString genre;
    QString comment;
    QString subtitle;

    // Takes the fields that are empty here from other.
    void FillEmpty(const Id3Values& other);
};

// Puts the values into the record fields that are still empty: title, comment and subtitle (as subject)
// into the document properties, the others into the music tags.
void FillEmptyFields(const Id3Values& values, const CAmPropertyRecords& records);

inline constexpr uint32_t kId3v1Size = 128;

// The fields of an ID3v1 or ID3v1.1 tag (128 bytes beginning with "TAG"); false when the bytes are none.
bool DecodeId3v1(const uint8_t tag[kId3v1Size], Id3Values& values);

// The ten bytes that begin an ID3v2 tag ("ID3") or end it when it has a footer ("3DI").
struct Id3v2Header {
    int majorVersion = 0;
    uint8_t flags = 0; // unsynchronisation 0x80, extended header 0x40, experimental 0x20, footer 0x10
    uint32_t size = 0; // bytes between header and footer

    bool HasFooter() const { return (flags & 0x10) != 0; }
    // Bytes of the whole tag: header, frames and padding, footer.
    uint64_t TotalSize() const { return 10 + uint64_t{size} + (HasFooter() ? 10 : 0); }
};

// Decodes ten bytes that begin with marker ("ID3" or "3DI"); false when the marker differs or a size byte
// is not below 0x80.
bool ParseId3v2Header(const uint8_t bytes[10], const char marker[3], Id3v2Header& header);

// Reads the text frames of an ID3v2 tag (versions 2.2 to 2.4) of a file.
class CId3v2Reader {
public:
    explicit CId3v2Reader(CMorFile& file) : m_file(file) {}

    // Reads the tag whose header lies at offset into the fields of values that are still empty; false when
    // no ID3v2 header of version 2 to 4 lies there.
    bool Read(uint64_t offset, Id3Values& values);

private:
    struct Frame {
        QString id;
        uint32_t size = 0;           // bytes after the header
        bool unsynchronised = false; // 00 after FF to remove
        bool skipped = false;        // compressed or encrypted
        uint32_t prefix = 0;         // group byte and data length before the content
    };
    uint32_t ReadAt(uint64_t offset, uint8_t* destination, uint32_t count);
    // The frame whose header lies at the start of bytes (6 bytes in version 2.2, else 10).
    Frame ParseFrameHeader(const uint8_t* bytes) const;

    CMorFile& m_file;
    Id3v2Header m_header;
};
