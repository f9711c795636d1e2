#include "media/mpeg/AdtsHeader.h"

#include "media/AacAudioConfig.h"
#include "platform/ByteOrder.h"

bool StartsAdtsHeader(const uint8_t* bytes, size_t size) {
    return size >= 2 && (Be16(bytes) & 0xFFF6) == 0xFFF0;
}

FrameConfirmation ReadAdtsHeader(const uint8_t* bytes, size_t size, StreamAudioValues& values) {
    if (size < 7 || !StartsAdtsHeader(bytes, size))
        return FrameConfirmation::kNone;
    // Sync word, ID, layer, protection absent, profile, sampling frequency index, private bit, channel
    // configuration, four flags, frame length.
    uint64_t header = 0;
    for (size_t i = 0; i < 7; ++i)
        header = (header << 8) | bytes[i];
    const uint32_t frequencyIndex = (header >> 34) & 15;
    const uint32_t channels = (header >> 30) & 7;
    const uint64_t frameLength = (header >> 13) & 0x1FFF;
    if (frequencyIndex >= 13 || frameLength < 7)
        return FrameConfirmation::kNone;
    // A payload may start inside a frame: the next frame must follow one frame length on.
    FrameConfirmation confirmation = FrameConfirmation::kUnconfirmed;
    if (frameLength + 2 <= size) {
        if (!StartsAdtsHeader(bytes + frameLength, size - frameLength))
            return FrameConfirmation::kNone;
        confirmation = FrameConfirmation::kConfirmed;
    }
    values.format = QStringLiteral("AAC");
    values.frequency = static_cast<int32_t>(AacSamplingFrequency(frequencyIndex)) / 10;
    // Configuration 0 leaves the channels to the stream's program configuration element; 7 is 7.1.
    values.channels = static_cast<uint8_t>(channels == 7 ? 8 : channels);
    values.bits = 0;
    values.kbitPerSecond = 0;
    return confirmation;
}
