/*
 * Builds the bytes of test images and reads them back through the reader and through exiftool.
 * CTiffBuilder writes 16- and 32-bit values in the chosen byte order and lays out a TIFF header,
 * IFD0 and an optional EXIF sub-directory, with values over four bytes stored after each
 * directory. JpegFile wraps APP1 payloads, such as ExifPayload's, into a minimal baseline JPEG.
 * ReadImageFile runs ReadImageInfo into fresh records and returns the media record, and
 * ExifToolJson fetches the same tags from the exiftool program so tests can compare the two.
 */
#include "tests/media/image_fixture_helpers.h"

#include "media/ImageReader.h"
#include "model/PropertyRecords.h"
#include "tests/support/tool_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

QByteArray CTiffBuilder::U16(uint16_t v) const {
    QByteArray b(2, '\0');
    // The high byte goes to index 0 only for big-endian, so 0x1234 little-endian gives 34 12.
    b[m_bigEndian ? 0 : 1] = char(v >> 8);
    b[m_bigEndian ? 1 : 0] = char(v & 0xFF);
    return b;
}

QByteArray CTiffBuilder::U32(uint32_t v) const {
    // The more significant half comes first only when big-endian: 0x00010002 little-endian gives
    // 02 00 01 00.
    return m_bigEndian ? U16(uint16_t(v >> 16)) + U16(uint16_t(v))
                       : U16(uint16_t(v)) + U16(uint16_t(v >> 16));
}

QByteArray CTiffBuilder::Rational(uint32_t numerator, uint32_t denominator) const {
    return U32(numerator) + U32(denominator);
}

QByteArray CTiffBuilder::Build(const std::vector<TiffTestEntry>& ifd0,
                               const std::vector<TiffTestEntry>& sub) const {
    // The sub-directory's offset depends on IFD0's full size, so it is computed before any bytes
    // are written.
    std::vector<TiffTestEntry> first = ifd0;
    if (!sub.empty())
        first.push_back({0x8769, 4, 1, U32(0)}); // target filled below
    // A count field, 12 bytes per entry and a 4-byte next-directory link.
    const auto directorySize = [](size_t n) { return 2 + 12 * n + 4; };
    const auto dataSize = [](const std::vector<TiffTestEntry>& entries) {
        size_t n = 0;
        for (const auto& e : entries)
            if (e.value.size() > 4)
                n += size_t(e.value.size() + 1) & ~size_t(1);
        return n;
    };
    const uint32_t firstAt = 8;
    // For example, two entries plus the pointer, one of them an 8-byte rational: 8 + (2 + 36 + 4)
    // + 8 = 58.
    const uint32_t subAt = uint32_t(firstAt + directorySize(first.size()) + dataSize(first));
    if (!sub.empty())
        first.back().value = U32(subAt);

    QByteArray out = QByteArray(m_bigEndian ? "MM" : "II") + U16(42) + U32(firstAt);
    const auto write = [&](const std::vector<TiffTestEntry>& entries, uint32_t at) {
        // Out-of-line data starts right after this directory, and each long value takes the
        // running offset in entry order.
        uint32_t data = uint32_t(at + directorySize(entries.size()));
        QByteArray directory = U16(uint16_t(entries.size())), values;
        for (const auto& e : entries) {
            directory += U16(e.tag) + U16(e.format) + U32(e.count);
            if (e.value.size() > 4) {
                directory += U32(data);
                QByteArray v = e.value;
                if (v.size() % 2)
                    v += '\0';
                values += v;
                data += uint32_t(v.size());
            } else {
                // Values of four bytes or less sit in the entry itself, zero-padded on the right.
                directory += e.value + QByteArray(4 - e.value.size(), '\0');
            }
        }
        // The next link is zero, so no further directory follows.
        directory += U32(0);
        return directory + values;
    };
    out += write(first, firstAt);
    if (!sub.empty())
        out += write(sub, subAt);
    return out;
}

QByteArray ExifPayload(const QByteArray& tiff) {
    return QByteArray("Exif\0\0", 6) + tiff;
}

namespace {

QByteArray Segment(uint8_t marker, const QByteArray& payload) {
    const int length = int(payload.size()) + 2;
    QByteArray s;
    s += char(0xFF);
    s += char(marker);
    s += char(length >> 8);
    s += char(length & 0xFF);
    return s + payload;
}

} // namespace

QByteArray JpegFile(const std::vector<QByteArray>& app1Payloads, uint16_t width, uint16_t height,
                    uint8_t components) {
    QByteArray file("\xFF\xD8", 2);
    for (const QByteArray& payload : app1Payloads)
        file += Segment(0xE1, payload);
    QByteArray frame;
    frame += char(8);
    frame += char(height >> 8);
    frame += char(height & 0xFF);
    frame += char(width >> 8);
    frame += char(width & 0xFF);
    frame += char(components);
    // Each component is id c + 1, sampling 0x11 and quantisation table 0, e.g. 02 11 00 for the
    // second.
    for (int c = 0; c < components; ++c)
        frame += QByteArray::fromHex("011100").replace(0, 1, QByteArray(1, char(c + 1)));
    file += Segment(0xC0, frame);
    // A scan header of ten zero bytes, with no entropy-coded data after it.
    file += Segment(0xDA, QByteArray(10, '\0'));
    file += QByteArray("\xFF\xD9", 2);
    return file;
}

CMultimediaInfo ReadImageFile(const QString& path, DocumentProperties* document) {
    CMultimediaInfo media;
    DocumentProperties local;
    // A local DocumentProperties stands in when the caller passes none, so the reader always has a
    // document record.
    const CAmPropertyRecords records{&media, nullptr, document ? document : &local, nullptr};
    ReadImageInfo(path, records);
    return media;
}

QJsonObject ExifToolJson(const QString& path, const QStringList& tags) {
    QStringList args{QStringLiteral("-j"), QStringLiteral("-n")};
    for (const QString& tag : tags)
        args << u'-' + tag;
    args << path;
    // -j asks for a JSON array and -n for numbers rather than printed values; one object is
    // expected per file, and an empty object is returned if there is none.
    const QJsonArray answer = QJsonDocument::fromJson(RunTool(QStringLiteral("exiftool"), args)).array();
    EXPECT_EQ(answer.size(), 1) << path.toStdString();
    return answer.isEmpty() ? QJsonObject() : answer.first().toObject();
}
