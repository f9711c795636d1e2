/*
 * Walks a video elementary stream from one group-of-pictures start code to the next, parsing any
 * sequence header, GOP header, user data and first picture header at each stop. Once the scan
 * needs no more headers, it moves to the file's tail and goes on there, so the last GOP time code
 * is seen. ComputeLength then sets the length from the bit rate or from the time codes.
 */
#include "media/mpeg/VideoElementaryStream.h"

#include "media/BitRate.h"
#include "media/NumberText.h"
#include "media/mpeg/MpegScan.h"
#include "model/MultimediaInfo.h"

namespace {

constexpr uint32_t kSequenceHeader = 0x000001B3;
constexpr uint32_t kGopStart = 0x000001B8;
constexpr uint32_t kUserData = 0x000001B2;

} // namespace

bool CMpegVideoElementaryStream::Parse() {
    CMpegBitReader& bits = m_scan.bits;
    CMpegVideoHeaders& video = m_scan.headers.Video();
    uint64_t code = 0;
    uint64_t recorded = bits.BytePosition();
    // The stream starts with a sequence header: the first pass runs before the loop's test.
    do {
        if (bits.StopRequested())
            break;
        bits.ReportProgress();
        if (!bits.Peek(32, code))
            break;
        if (code == kSequenceHeader) {
            m_scan.sought.VideoOnly();
            video.ParseSequence();
        } else if (code == kGopStart) {
            video.ParseGopHeader();
            while (bits.Peek(32, code) && code == kUserData && video.SkipUserData()) {
            }
            video.ParsePictureHeader();
        }
        if (!m_scan.HeadersPending()) {
            if (!m_scan.EnterTail() || !bits.FindStartCode(kGopStart))
                break;
            recorded = bits.BytePosition();
            continue;
        }
        if (!bits.FindStartCode(kGopStart))
            break;
        // When the position is already at a GOP start code, the search finds that same spot.
        // Stepping one byte keeps the loop from reading that group again.
        if (bits.BytePosition() == recorded) {
            if (!bits.SkipBits(8))
                break;
        }
        recorded = bits.BytePosition();
    } while (bits.Peek(32, code) && code == kGopStart);
    ComputeLength();
    return true;
}

void CMpegVideoElementaryStream::ComputeLength() {
    CMultimediaInfo& media = m_scan.media;
    const MpegGopTimes& gop = m_scan.headers.Video().GopTimes();
    const double bits = static_cast<double>(m_scan.bits.FileSize()) * 8;
    if (media.m_nVideoRate > 0) {
        // A rate in kbit/s divided into bits gives ms: 64,000,000 bits at 4000 gives 16000 ms.
        media.m_nLength = SaturateToInt32(bits / media.m_nVideoRate);
        return;
    }
    if (!gop.firstSeen || !gop.lastSeen)
        return;
    // Time codes count the seconds of a day: a later one that is smaller passed midnight.
    uint64_t seconds = 0;
    // For example, first 86390 s and last 5 s give 5 + 86400 - 86390 = 15 s.
    if (gop.lastSeconds >= gop.firstSeconds)
        seconds = gop.lastSeconds - gop.firstSeconds;
    else if (gop.lastSeconds + 86400 >= gop.firstSeconds)
        seconds = gop.lastSeconds + 86400 - gop.firstSeconds;
    double length = static_cast<double>(seconds) * 1000;
    // m_nFPS is in hundredths: at 2500, 12 pictures add 480 ms.
    if (media.m_nFPS > 0)
        length +=
            (static_cast<double>(gop.picturesAfterLast) + gop.lastPictures) * 1000 / (media.m_nFPS / 100.0);
    const int32_t milliseconds = SaturateToInt32(length);
    media.m_nLength = milliseconds;
    // The rate is derived only from a nonzero length.
    if (milliseconds != 0)
        media.m_nVideoRate = KbitPerSecond(bits * 1000 / milliseconds);
}
