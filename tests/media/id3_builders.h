#pragma once

#include "tests/media/byte_builders.h"

#include <QByteArray>

#include <cstdint>

// ID3 tags as a crafted MP3 file holds them.

inline QByteArray SyncSafe(uint32_t size) {
    QByteArray b(4, '\0');
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<char>(size & 0x7F);
        size >>= 7;
    }
    return b;
}

// An ID3v2 frame of version 3 or 4, or of version 2 with a three-letter id.
inline QByteArray Id3Frame(int version, const char* id, const QByteArray& body, uint8_t formatFlags = 0) {
    if (version == 2) {
        const uint32_t n = static_cast<uint32_t>(body.size());
        return QByteArray(id, 3) + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) +
               static_cast<char>(n) + body;
    }
    const QByteArray size = version == 3 ? Be32(static_cast<uint32_t>(body.size()))
                                         : SyncSafe(static_cast<uint32_t>(body.size()));
    return QByteArray(id, 4) + size + '\0' + static_cast<char>(formatFlags) + body;
}

// The ten bytes before (marker "ID3") or after ("3DI") the frames of a tag.
inline QByteArray Id3Header(const char* marker, int version, uint8_t flags, qsizetype size) {
    return QByteArray(marker, 3) + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           SyncSafe(static_cast<uint32_t>(size));
}

inline QByteArray Id3Tag(int version, const QByteArray& frames, uint8_t flags = 0) {
    return Id3Header("ID3", version, flags, frames.size()) + frames;
}

// A version 2.4 tag with a footer, as it ends a file.
inline QByteArray Id3TagWithFooter(const QByteArray& frames) {
    return Id3Header("ID3", 4, 0x10, frames.size()) + frames + Id3Header("3DI", 4, 0x10, frames.size());
}

// The body of a text frame in ISO-8859-1.
inline QByteArray Latin1(const char* text) {
    return QByteArray(1, '\0') + text;
}

// The body of a comment frame in ISO-8859-1.
inline QByteArray Comment(const char* description, const char* text) {
    return QByteArray("\0eng", 4) + description + '\0' + text;
}

// An ID3v1.1 tag.
inline QByteArray Id3v1(const char* title, const char* artist, uint8_t track, uint8_t genre,
                        const char* year = "1999") {
    QByteArray tag = "TAG";
    tag += QByteArray(title).leftJustified(30, '\0', true);
    tag += QByteArray(artist).leftJustified(30, '\0', true);
    tag += QByteArray("Album").leftJustified(30, '\0', true);
    tag += QByteArray(year).leftJustified(4, '\0', true);
    tag += QByteArray("v1 comment").leftJustified(28, '\0', true);
    tag += '\0';
    tag += static_cast<char>(track);
    tag += static_cast<char>(genre);
    return tag;
}

// Bytes as unsynchronisation stores them: a zero after every FF that a byte of E0 or more, a zero or the end
// follows.
inline QByteArray Unsynchronised(const QByteArray& bytes) {
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        const bool falseSync =
            i + 1 == bytes.size() || static_cast<uint8_t>(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == 0;
        if (static_cast<uint8_t>(bytes[i]) == 0xFF && falseSync)
            out += '\0';
    }
    return out;
}
