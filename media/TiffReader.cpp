#include "media/TiffReader.h"

#include "media/ExifDirectory.h"
#include "media/JpegExif.h"
#include "media/NumberText.h"
#include "model/MultimediaInfo.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The file as the block of the directory walker: bytes of the head come from the head, others through
// jumps that read a small block (CMorFile::SeekNear). The walk stops taking bytes once it has read
// kReadLimit from the file: a crafted file cannot make it read more than that, however its directories
// point back and forth.
class CMorFileSource final : public CExifSource {
public:
    static constexpr uint64_t kReadLimit = 1u << 20;

    CMorFileSource(CMorFile& file, const uint8_t* head, size_t length)
        : m_file(file), m_head(head), m_length(length), m_takenBefore(file.BytesTaken()) {}
    uint64_t Size() const override { return static_cast<uint64_t>(std::max<int64_t>(m_file.Size(), 0)); }
    bool Fetch(uint64_t offset, void* out, size_t count) override {
        const uint64_t size = Size();
        if (offset > size || count > size - offset || count > UINT32_MAX)
            return false;
        if (count <= m_length && offset <= m_length - count) {
            std::memcpy(out, m_head + offset, count);
            return true;
        }
        if (m_file.BytesTaken() - m_takenBefore > kReadLimit ||
            !m_file.SeekNear(static_cast<int64_t>(offset)))
            return false;
        uint32_t delivered = static_cast<uint32_t>(count);
        m_file.Read(out, delivered);
        return delivered == count;
    }

private:
    CMorFile& m_file;
    const uint8_t* m_head;
    size_t m_length;
    uint64_t m_takenBefore;
};

enum : uint16_t {
    kWidth = 256,
    kHeight = 257,
    kBitsPerSample = 258,
    kSamplesPerPixel = 277,
    kXResolution = 282,
    kYResolution = 283,
    kResolutionUnit = 296,
};

} // namespace

void ReadTiffDetails(CMorFile& file, const uint8_t* head, size_t length, const CAmPropertyRecords& records) {
    if (!records.media)
        return;
    CMultimediaInfo& media = *records.media;
    CMorFileSource source(file, head, length);
    uint8_t header[8];
    if (!source.Fetch(0, header, sizeof header))
        return;
    bool bigEndian;
    if (header[0] == 'I' && header[1] == 'I')
        bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        bigEndian = true;
    else
        return;
    CExifDirectoryReader reader(source, bigEndian);
    std::vector<ExifEntry> entries;
    uint32_t next = 0;
    const uint32_t first = reader.DWord(header + 4);
    if (reader.Word(header + 2) != 42 || !reader.ReadDirectory(first, entries, next))
        return;

    // The first entry of each tag, values read in file order so that the reader moves forward.
    const uint16_t wanted[] = {kWidth,       kHeight,      kBitsPerSample, kSamplesPerPixel,
                               kXResolution, kYResolution, kResolutionUnit};
    std::vector<const ExifEntry*> chosen;
    for (uint16_t tag : wanted) {
        const auto it =
            std::find_if(entries.begin(), entries.end(), [tag](const ExifEntry& e) { return e.tag == tag; });
        if (it != entries.end())
            chosen.push_back(&*it);
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const ExifEntry* a, const ExifEntry* b) { return a->valueOffset < b->valueOffset; });
    double width = 0, height = 0, bits = 1, samples = 1, x = 0, y = 0, unit = 2;
    for (const ExifEntry* e : chosen) {
        const double value = reader.Number(*e);
        switch (e->tag) {
        case kWidth:
            width = value;
            break;
        case kHeight:
            height = value;
            break;
        case kBitsPerSample:
            bits = value;
            break;
        case kSamplesPerPixel:
            samples = value;
            break;
        case kXResolution:
            x = value;
            break;
        case kYResolution:
            y = value;
            break;
        default:
            unit = value;
            break;
        }
    }

    if (media.m_nWidth == 0)
        media.m_nWidth = SaturateToInt32(width);
    if (media.m_nHeight == 0)
        media.m_nHeight = SaturateToInt32(height);
    const double bitsPerPixel = bits * samples;
    if (media.m_nBPP == 0 && bitsPerPixel >= 1 && bitsPerPixel <= 255)
        media.m_nBPP = static_cast<uint8_t>(bitsPerPixel);
    // Dots per inch for a resolution in inches or centimetres; a resolution without a unit gives none.
    const double perInch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    if (media.m_nHorzResolution == 0)
        media.m_nHorzResolution = SaturateToInt32(std::round(x * perInch));
    if (media.m_nVertResolution == 0)
        media.m_nVertResolution = SaturateToInt32(std::round(y * perInch));

    // The file is itself the structure that a JPEG's EXIF block is: its camera values as a JPEG's.
    ReadExifOfTiff(source, bigEndian, first, records);
}
