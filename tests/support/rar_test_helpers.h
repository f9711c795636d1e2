#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace rartest {

// One entry of a RAR fixture: stored (not compressed), so that its CRC-32 and sizes are real.
struct FixtureEntry {
    QString name;
    QByteArray data;
    bool directory = false;
    uint32_t attributes = 0x20; // Windows attributes, or a Unix mode when the host is Unix
    bool unixHost = false;
    uint32_t dosTime = 0;     // RAR 4
    uint32_t unixTime = 0;    // RAR 5
    bool unicodeName = false; // RAR 4: the name in RAR's Unicode encoding
    bool large = false;       // RAR 4: 64-bit size fields
    uint64_t claimedSize = 0; // when not 0: the unpacked size written in place of the data's size
};

// RAR 4 archive laid out as the format documents it: marker, main header, file headers, end block.
QByteArray BuildRar4(const std::vector<FixtureEntry>& entries, bool encryptedHeaders = false);
// RAR 5 archive: signature, main header, file headers, end header; or an encryption header first.
QByteArray BuildRar5(const std::vector<FixtureEntry>& entries, bool encryptedHeaders = false);

// Entries as `7z l -slt` lists them (key = value per entry), or nothing when 7z is missing.
struct ListedRarEntry {
    QString path;
    bool folder = false;
    uint64_t size = 0;
    QString modified;
    QString crc;
    QString hostOs;
    QString attributes;
};
std::vector<ListedRarEntry> List7z(const QString& archive, bool* ran);

} // namespace rartest
