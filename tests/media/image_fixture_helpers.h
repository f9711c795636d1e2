#pragma once

#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One directory entry of a TIFF structure made by a test: the value bytes are written in the structure's
// byte order by the helpers below.
struct TiffTestEntry {
    uint16_t tag;
    uint16_t format;
    uint32_t count;
    QByteArray value; // laid out after the directory when longer than four bytes
};

// A TIFF block with one directory (IFD0) and, when sub is not empty, an EXIF sub-directory that IFD0's
// 0x8769 entry points to. Multi-byte values come from the U16/U32/Rational helpers in the same order.
class CTiffBuilder {
public:
    explicit CTiffBuilder(bool bigEndian) : m_bigEndian(bigEndian) {}
    QByteArray U16(uint16_t v) const;
    QByteArray U32(uint32_t v) const;
    QByteArray Rational(uint32_t numerator, uint32_t denominator) const;
    QByteArray Build(const std::vector<TiffTestEntry>& ifd0,
                     const std::vector<TiffTestEntry>& sub = {}) const;

private:
    bool m_bigEndian;
};

// A JPEG file: start of image, the APP1 segments given (payload after the length), a baseline frame
// header of width x height with components of 8 bits, a start of scan and end of image.
QByteArray JpegFile(const std::vector<QByteArray>& app1Payloads, uint16_t width = 16, uint16_t height = 8,
                    uint8_t components = 3);
// "Exif\0\0" followed by the TIFF block.
QByteArray ExifPayload(const QByteArray& tiff);

// Reads path with the image reader into fresh records (document may be prefilled by the caller).
CMultimediaInfo ReadImageFile(const QString& path, DocumentProperties* document = nullptr);

// exiftool -j -n with the given tags on one file: the one object of its answer.
QJsonObject ExifToolJson(const QString& path, const QStringList& tags);
