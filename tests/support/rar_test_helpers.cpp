/*
 * Builds small RAR 4 and RAR 5 archives in memory from fixture entries, with each entry's data
 * stored uncompressed after its header, and reads back what the 7z tool lists of an archive.
 * Little-endian and variable-length integer writers and a zlib CRC-32 feed Block4 and Header5,
 * which wrap header fields with their checksums. With encrypted headers each builder stops after
 * the opening headers and appends filler bytes in place of ciphertext, ignoring the entries.
 * List7z runs 7z and turns its key = value listing into one record per path.
 */
#include "tests/support/rar_test_helpers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <zlib.h>

namespace rartest {
namespace {

// Little-endian: low byte first.
void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
// Seven bits per byte, low bits first, the high bit set while more follow: 300 gives 0xAC 0x02,
// and 0 still gives one byte 0x00.
void PutVint(QByteArray& b, uint64_t v) {
    do {
        unsigned char byte = v & 0x7F;
        v >>= 7;
        if (v)
            byte |= 0x80;
        b.append(char(byte));
    } while (v);
}
// CRC-32 of the bytes from the given offset to the end.
uint32_t Crc(const QByteArray& b, qsizetype from = 0) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.constData() + from), uInt(b.size() - from)));
}

// A RAR 4 block: its CRC (low 16 bits of the CRC-32 of everything after the CRC field) in front.
QByteArray Block4(uint8_t type, uint16_t flags, const QByteArray& fields) {
    // Two zero bytes hold the CRC's place; the size counts the 7 fixed bytes plus the fields, so
    // an empty block has size 7.
    QByteArray block;
    Put16(block, 0);
    block.append(char(type));
    Put16(block, flags);
    Put16(block, uint16_t(7 + fields.size()));
    block += fields;
    // The CRC covers everything after its own two bytes and is written back low byte first.
    const uint16_t crc = uint16_t(Crc(block, 2) & 0xFFFF);
    block[0] = char(crc & 0xFF);
    block[1] = char(crc >> 8);
    return block;
}

// RAR 4 Unicode name: high byte 0, then every character as a full 16-bit value (command 2).
QByteArray EncodeRar4Unicode(const QString& name) {
    QByteArray out = name.toLatin1(); // 8-bit form in front (unused by command 2)
    out.append('\0');
    out.append('\0'); // high byte
    // Each group of up to four characters is preceded by the byte 0xAA, and each character goes as
    // a little-endian 16-bit value: five characters give 0xAA, four values, 0xAA, one value.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i % 4 == 0)
            out.append(char(0xAA));
        Put16(out, name.at(i).unicode());
    }
    return out;
}

// A RAR 5 header: CRC-32, size, then the header data.
QByteArray Header5(const QByteArray& data) {
    // The size counts only the data; the CRC covers the size and the data but not itself.
    QByteArray sized;
    PutVint(sized, uint64_t(data.size()));
    sized += data;
    QByteArray header;
    Put32(header, Crc(sized));
    return header + sized;
}

} // namespace

QByteArray BuildRar4(const std::vector<FixtureEntry>& entries, bool encryptedHeaders) {
    QByteArray rar("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    Put16(main, 0);
    Put32(main, 0);
    rar += Block4(0x73, encryptedHeaders ? 0x0080 : 0, main);
    // With encrypted headers the archive ends after the opening block and 64 filler bytes; no
    // entry is written.
    if (encryptedHeaders)
        return rar + QByteArray(64, '\x5A'); // what follows is ciphertext
    for (const FixtureEntry& e : entries) {
        // A nonzero claimedSize replaces the unpacked size while the packed size stays the data's
        // real length, so an entry can claim more than it holds.
        const uint64_t size = e.claimedSize ? e.claimedSize : uint64_t(e.data.size());
        // Archives made on Windows keep backslashes between the segments of a name.
        const QString stored =
            e.unixHost ? e.name : QString(e.name).replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QByteArray name = e.unicodeName ? EncodeRar4Unicode(stored) : stored.toUtf8();
        uint16_t flags = 0x8000;
        if (e.directory)
            flags |= 0x00E0;
        if (e.unicodeName)
            flags |= 0x0200;
        // The flag adds two more size fields after the attributes: packed high bits 0 and the
        // unpacked size's high 32 bits, which the 32-bit fields above drop.
        if (e.large)
            flags |= 0x0100;
        QByteArray fields;
        Put32(fields, uint32_t(e.data.size()));
        Put32(fields, uint32_t(size));
        fields.append(char(e.unixHost ? 3 : 2));
        Put32(fields, Crc(e.data));
        Put32(fields, e.dosTime);
        fields.append(char(e.directory ? 20 : 29));
        fields.append(char(0x30)); // stored
        Put16(fields, uint16_t(name.size()));
        Put32(fields, e.attributes);
        if (e.large) {
            Put32(fields, 0);
            Put32(fields, uint32_t(size >> 32));
        }
        fields += name;
        // The entry's data follows its header unchanged.
        rar += Block4(0x74, flags, fields) + e.data;
    }
    // Closing block with no fields.
    rar += Block4(0x7B, 0x4000, QByteArray());
    return rar;
}

QByteArray BuildRar5(const std::vector<FixtureEntry>& entries, bool encryptedHeaders) {
    QByteArray rar("Rar!\x1A\x07\x01\x00", 8);
    if (encryptedHeaders) {
        QByteArray data;
        PutVint(data, 4); // archive encryption header
        PutVint(data, 0);
        PutVint(data, 0); // version: AES-256
        PutVint(data, 0); // no check value
        data.append(char(15));
        data += QByteArray(16, '\x11'); // salt
        return rar + Header5(data) + QByteArray(64, '\x5A');
    }
    QByteArray main;
    PutVint(main, 1);
    PutVint(main, 0);
    PutVint(main, 0);
    rar += Header5(main);
    for (const FixtureEntry& e : entries) {
        QByteArray data;
        PutVint(data, 2);
        PutVint(data, 0x0002); // data area present
        PutVint(data, uint64_t(e.data.size()));
        PutVint(data, (e.directory ? 0x0001 : 0) | 0x0002 | 0x0004);
        PutVint(data, e.claimedSize ? e.claimedSize : uint64_t(e.data.size()));
        PutVint(data, e.attributes);
        Put32(data, e.unixTime);
        Put32(data, Crc(e.data));
        PutVint(data, 0); // stored, version 0
        PutVint(data, e.unixHost ? 1 : 0);
        // RAR 5 names are always UTF-8 and keep their slashes, whatever the host.
        const QByteArray name = e.name.toUtf8();
        PutVint(data, uint64_t(name.size()));
        data += name;
        rar += Header5(data) + e.data;
    }
    QByteArray end;
    // Closing header after the last entry.
    PutVint(end, 5);
    PutVint(end, 0);
    PutVint(end, 0);
    rar += Header5(end);
    return rar;
}

// ran is false when 7z does not start within 10 s or end within 60 s; the list is then empty.
std::vector<ListedRarEntry> List7z(const QString& archive, bool* ran) {
    std::vector<ListedRarEntry> entries;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale so that 7z prints names as UTF-8, which the parsing below decodes.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("7z"),
                  {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p-"), archive});
    *ran = process.waitForStarted(10000) && process.waitForFinished(60000);
    if (!*ran)
        return entries;
    // Lines before the first dashes line are skipped; from there each Path line starts a new entry
    // and later keys fill it in.
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    bool inEntries = false;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("----------")) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        const qsizetype eq = line.indexOf(" = ");
        const QByteArray key = eq < 0 ? line : line.left(eq);
        // A value that starts with U+FEFF keeps it: it is part of the name, not a byte-order mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString value = eq < 0 ? QString() : QString(utf8(line.mid(eq + 3)));
        if (key == "Path") {
            entries.push_back(ListedRarEntry{});
            entries.back().path = value;
        } else if (entries.empty()) {
            continue;
        } else if (key == "Folder") {
            entries.back().folder = value == QLatin1String("+");
        } else if (key == "Size") {
            // A value that is not a number gives 0.
            entries.back().size = value.toULongLong();
        } else if (key == "Modified") {
            entries.back().modified = value;
        } else if (key == "CRC") {
            entries.back().crc = value;
        } else if (key == "Host OS") {
            entries.back().hostOs = value;
        } else if (key == "Attributes") {
            entries.back().attributes = value;
        }
    }
    return entries;
}

} // namespace rartest
