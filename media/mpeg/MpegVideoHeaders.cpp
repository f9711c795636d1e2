/*
 * Parses MPEG-1/2 video headers with the shared bit reader, filling the record's picture size,
 * frame rate, bit rate and format, and collecting group-of-pictures time codes. ParseSequence
 * walks from a sequence header to the first picture header. A following sequence extension marks
 * MPEG-2 and leads through further extensions, user data and an optional GOP header; without one,
 * the MPEG-1 order expects a GOP header next. Each step consumes its start code and ends by moving
 * to the next start code, so the following step can peek 32 bits to choose. A false from any step
 * is passed straight up.
 */
#include "media/mpeg/MpegVideoHeaders.h"

#include "media/BitRate.h"
#include "media/mpeg/MpegBitReader.h"
#include "media/mpeg/MpegHeadersSought.h"
#include "model/MultimediaInfo.h"

namespace {

constexpr uint32_t kSequenceExtension = 0x000001B5;
constexpr uint32_t kUserData = 0x000001B2;
constexpr uint32_t kGopStart = 0x000001B8;

// Frames per second times 100 by frame_rate_code.
constexpr int32_t kFrameRates[16] = {0, 2398, 2400, 2500, 2997, 3000, 5000, 5994, 6000, 0, 0, 0, 0, 0, 0, 0};

} // namespace

bool CMpegVideoHeaders::ParseSequence() {
    if (!m_bits.NextStartCode() || !ParseSequenceHeader())
        return false;
    uint64_t code = 0;
    if (!m_bits.Peek(32, code))
        return false;
    // Without an extension the stream is taken as MPEG-1, and the format set by the sequence
    // header stands.
    if (code != kSequenceExtension) {
        if (code == kUserData && !SkipUserData())
            return false;
        return ParseGroupOfPictures();
    }
    if (!ParseSequenceExtension() || !SkipExtensionsAndUserData())
        return false;
    if (m_bits.Peek(32, code) && code == kGopStart) {
        if (!ParseGopHeader())
            return false;
        while (m_bits.Peek(32, code) && code == kUserData) {
            if (!SkipUserData())
                return false;
        }
    }
    return ParsePictureHeader();
}

bool CMpegVideoHeaders::ParseSequenceHeader() {
    uint64_t width = 0, height = 0, frameRate = 0, bitRate = 0, flag = 0;
    // The start code, then the 12-bit horizontal and vertical sizes, for example 720 and 576.
    if (!m_bits.SkipBits(32) || !m_bits.ReadBits(12, width) || !m_bits.ReadBits(12, height))
        return false;
    // A sequence extension, which every MPEG-2 sequence header has after it, makes it MPEG-2 Video.
    if (m_media.m_strVideoFormat.isEmpty())
        m_media.m_strVideoFormat = QStringLiteral("MPEG-1 Video");
    m_media.m_nWidth = static_cast<int32_t>(width);
    m_media.m_nHeight = static_cast<int32_t>(height);
    if (!m_bits.SkipBits(4) || !m_bits.ReadBits(4, frameRate))
        return false;
    // The 4 bits skipped before this are the aspect ratio.
    m_media.m_nFPS = kFrameRates[frameRate & 15];
    if (!m_bits.ReadBits(18, bitRate))
        return false;
    // The rate counts units of 400 bit/s, so 18750 gives 7,500,000 bit/s before KbitPerSecond. The
    // all-ones value 0x3FFFF leaves the rate unset.
    if (bitRate != 0x3FFFF)
        m_media.m_nVideoRate = KbitPerSecond(static_cast<double>(bitRate) * 400);
    m_media.m_nBPP = 8;
    // Marker, VBV buffer size, constrained parameters; then the optional quantiser matrices.
    if (!m_bits.SkipBits(12) || !m_bits.ReadBits(1, flag) || (flag && !m_bits.SkipBits(512)) ||
        !m_bits.ReadBits(1, flag) || (flag && !m_bits.SkipBits(512)))
        return false;
    if (!m_bits.NextStartCode())
        return false;
    m_sought.VideoFound();
    return true;
}

bool CMpegVideoHeaders::ParseSequenceExtension() {
    uint64_t identifier = 0;
    if (!m_bits.SkipBits(32) || !m_bits.ReadBits(4, identifier))
        return false;
    // Identifier 1 is the sequence extension proper, and it overwrites the MPEG-1 name set by the
    // sequence header.
    if (identifier == 1)
        m_media.m_strVideoFormat = QStringLiteral("MPEG-2 Video");
    // Profile and level, progressive, chroma format, size and bit-rate extensions, marker, VBV buffer
    // extension, low delay, frame-rate extension.
    return m_bits.SkipBits(44) && m_bits.NextStartCode();
}

bool CMpegVideoHeaders::SkipExtensionsAndUserData() {
    uint64_t code = 0;
    // This returns true at the first start code that is neither an extension nor user data, and
    // false when the bits run out.
    while (m_bits.Peek(32, code)) {
        if (code == kSequenceExtension) {
            if (!m_bits.SkipBits(32) || !m_bits.NextStartCode())
                return false;
        } else if (code == kUserData) {
            if (!SkipUserData())
                return false;
        } else {
            return true;
        }
    }
    return false;
}

bool CMpegVideoHeaders::SkipUserData() {
    return m_bits.SkipBits(32) && m_bits.NextStartCode();
}

bool CMpegVideoHeaders::ParseGroupOfPictures() {
    if (!ParseGopHeader())
        return false;
    uint64_t code = 0;
    if (m_bits.Peek(32, code) && code == kSequenceExtension &&
        !(m_bits.SkipBits(32) && m_bits.NextStartCode()))
        return false;
    if (m_bits.Peek(32, code) && code == kUserData && !SkipUserData())
        return false;
    return ParsePictureHeader();
}

bool CMpegVideoHeaders::ParseGopHeader() {
    // The start code, the 25-bit time code, then the closed_gop and broken_link flags.
    return m_bits.SkipBits(32) && ReadTimeCode() && m_bits.SkipBits(2) && m_bits.NextStartCode();
}

bool CMpegVideoHeaders::ReadTimeCode() {
    uint64_t hours = 0, minutes = 0, seconds = 0, pictures = 0;
    // The drop-frame flag, hours, minutes, a marker bit, seconds and the picture count.
    if (!m_bits.SkipBits(1) || !m_bits.ReadBits(5, hours) || !m_bits.ReadBits(6, minutes) ||
        !m_bits.SkipBits(1) || !m_bits.ReadBits(6, seconds) || !m_bits.ReadBits(6, pictures))
        return false;
    // For example, 1:02:03 gives 3723 seconds.
    const uint64_t daySeconds = hours * 3600 + minutes * 60 + seconds;
    // The first time code fills firstSeconds, and each later one overwrites the last values, so a
    // single GOP leaves lastSeen false.
    if (!m_gop.firstSeen) {
        m_gop.firstSeconds = daySeconds;
        m_gop.firstSeen = true;
    } else {
        m_gop.lastSeconds = daySeconds;
        m_gop.lastPictures = static_cast<uint8_t>(pictures);
        m_gop.lastSeen = true;
    }
    return true;
}

bool CMpegVideoHeaders::ParsePictureHeader() {
    uint64_t temporalReference = 0, codingType = 0, bit = 0;
    // The start code, the temporal reference, the coding type, and the 16-bit VBV delay.
    if (!m_bits.SkipBits(32) || !m_bits.ReadBits(10, temporalReference) || !m_bits.ReadBits(3, codingType) ||
        !m_bits.SkipBits(16))
        return false;
    // Only pictures after a second time code update this, so it always refers to the latest GOP.
    if (m_gop.lastSeen)
        m_gop.picturesAfterLast = static_cast<uint16_t>(temporalReference);
    // P (2) and B (3) pictures carry a full-pel flag with a 3-bit forward code; B pictures add the
    // same 4 bits for the backward direction.
    if ((codingType == 2 || codingType == 3) && !m_bits.SkipBits(4))
        return false;
    if (codingType == 3 && !m_bits.SkipBits(4))
        return false;
    // Each extra_information_picture flag set to 1 is followed by an 8-bit byte, so 9 bits are
    // skipped per loop.
    while (m_bits.Peek(1, bit) && bit == 1) {
        if (!m_bits.SkipBits(9))
            return false;
    }
    return m_bits.NextStartCode();
}
