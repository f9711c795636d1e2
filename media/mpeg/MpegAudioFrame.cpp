#include "media/mpeg/MpegAudioFrame.h"

#include "media/MpegAudioHeader.h"

#include <algorithm>

namespace {

// The fields that stay the same from frame to frame of one stream: sync word, version, layer (second byte,
// the protection bit aside) and sampling frequency (third byte).
bool SameStream(const uint8_t* a, const uint8_t* b, size_t count) {
    constexpr uint8_t kMask[3] = {0xFF, 0xFE, 0x0C};
    for (size_t i = 0; i < count && i < 3; ++i) {
        if ((a[i] ^ b[i]) & kMask[i])
            return false;
    }
    return true;
}

FrameConfirmation Confirm(const uint8_t* bytes, size_t size, const CMpegAudioHeader& header) {
    const uint32_t length =
        MpegAudioFrameLength(header.versionClass, header.layer,
                             MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex),
                             MpegAudioSamplingRate(header), header.padding);
    if (length == 0) {
        // Free format: the frame length is not written; the next header of the stream must be free format
        // too.
        CMpegAudioHeader next;
        for (size_t at = 1; at + 4 <= size; ++at) {
            if (DecodeMpegAudioHeader(bytes + at, next) && SameStream(bytes, bytes + at, 3))
                return next.bitRateIndex == 0 ? FrameConfirmation::kConfirmed : FrameConfirmation::kNone;
        }
        return FrameConfirmation::kUnconfirmed;
    }
    // A frame that reaches the end of the payload, or runs on into packets not read here, has nothing after
    // it to compare.
    if (length >= size)
        return FrameConfirmation::kUnconfirmed;
    const uint8_t* next = bytes + length;
    const size_t held = std::min<size_t>(size - length, 4);
    if (!SameStream(bytes, next, held))
        return FrameConfirmation::kNone;
    if (held >= 3 && (next[2] >> 4) == 15)
        return FrameConfirmation::kNone;
    return held >= 2 ? FrameConfirmation::kConfirmed : FrameConfirmation::kUnconfirmed;
}

} // namespace

FrameConfirmation ReadMpegAudioFrame(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    CMpegAudioHeader header;
    if (size < 4 || !DecodeMpegAudioHeader(bytes, header))
        return FrameConfirmation::kNone;
    const FrameConfirmation confirmation = Confirm(bytes, size, header);
    if (confirmation == FrameConfirmation::kNone)
        return confirmation;
    const QString version = header.mpeg25 ? QStringLiteral("2.5") : QString::number(header.versionClass + 1);
    values.format = QStringLiteral("MPEG-%1 Layer %2").arg(version).arg(header.layer);
    values.kbitPerSecond =
        static_cast<int32_t>(MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex));
    values.frequency = static_cast<int32_t>(MpegAudioSamplingRate(header) / 10);
    values.channels = header.channelMode == 3 ? 1 : 2;
    values.bits = 0;
    return confirmation;
}
