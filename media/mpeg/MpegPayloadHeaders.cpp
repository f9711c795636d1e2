/*
 * Turns the start of each elementary stream payload into the record's video and audio values. Read
 * picks the parser by payload kind: video goes to the sequence-header parser straight from the bit
 * reader, while audio payloads are first copied into a byte buffer of at most 64 KiB and searched
 * there. Every audio parser hands its values and its confirmation level to Take, which keeps that
 * level in m_audio; once a confirmed header is in, later audio payloads are not even loaded. Each
 * taken audio header and each parsed sequence header is reported to the headers sought.
 */
#include "media/mpeg/MpegPayloadHeaders.h"

#include "media/CodecNames.h"
#include "media/mpeg/Ac3Header.h"
#include "media/mpeg/AdtsHeader.h"
#include "media/mpeg/DtsHeader.h"
#include "media/mpeg/LpcmHeader.h"
#include "media/mpeg/MpegAudioFrame.h"
#include "media/mpeg/MpegBitReader.h"
#include "media/mpeg/MpegHeadersSought.h"
#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>

namespace {

constexpr uint32_t kSequenceHeader = 0x000001B3;
// A PES packet holds at most 64 KiB after its length field.
constexpr uint64_t kMaxPayload = 0x10000;

} // namespace

// Video ids are 0xE0 to 0xEF and MPEG audio ids 0xC0 to 0xDF; everything else, private stream 2
// included, gives kNone.
MpegPayloadKind PayloadKindOfStreamId(uint8_t streamId) {
    if (streamId >= 0xE0 && streamId <= 0xEF)
        return MpegPayloadKind::kVideo;
    if (streamId >= 0xC0 && streamId <= 0xDF)
        return MpegPayloadKind::kAudio;
    if (streamId == 0xBD)
        return MpegPayloadKind::kPrivateStream1;
    return MpegPayloadKind::kNone;
}

CMpegPayloadHeaders::CMpegPayloadHeaders(CMpegBitReader& bits, CMultimediaInfo& media,
                                         CMpegHeadersSought& sought)
    : m_bits(bits), m_media(media), m_sought(sought), m_video(bits, media, sought) {}

void CMpegPayloadHeaders::Read(MpegPayloadKind kind, uint64_t payloadEnd) {
    uint64_t code = 0;
    switch (kind) {
    case MpegPayloadKind::kVideo:
        // Peek leaves the start code in place, because ParseSequence reads it again itself.
        if (m_bits.Peek(32, code) && code == kSequenceHeader)
            m_video.ParseSequence();
        break;
    case MpegPayloadKind::kAudio:
    case MpegPayloadKind::kMpegAudio:
        // A confirmed header ends the audio work for good: the payload is not even copied.
        if (m_audio != FrameConfirmation::kConfirmed && LoadPayload(payloadEnd))
            ReadAudio(kind == MpegPayloadKind::kAudio);
        break;
    case MpegPayloadKind::kPrivateStream1:
        if (m_audio != FrameConfirmation::kConfirmed && LoadPayload(payloadEnd))
            ReadPrivateStream1();
        break;
    case MpegPayloadKind::kAc3Frames:
        if (m_audio != FrameConfirmation::kConfirmed && LoadPayload(payloadEnd)) {
            StreamAudioValues values;
            Take(values, FindAc3Frame(m_payload.data(), m_payload.size(), values));
        }
        break;
    case MpegPayloadKind::kNone:
        break;
    }
}

bool CMpegPayloadHeaders::LoadPayload(uint64_t payloadEnd) {
    // Payload end at or before the reading position means an empty payload, and no buffer is read.
    const uint64_t here = m_bits.BytePosition();
    if (payloadEnd <= here)
        return false;
    m_bits.ReadBytes(std::min(payloadEnd - here, kMaxPayload), m_payload);
    return !m_payload.empty();
}

void CMpegPayloadHeaders::ReadAudio(bool adts) {
    StreamAudioValues values;
    const uint8_t* bytes = m_payload.data();
    const size_t size = m_payload.size();
    // ADTS is tried only where the kind allows AAC and a header starts the payload; otherwise the
    // bytes are read as MPEG audio.
    const FrameConfirmation confirmation = adts && StartsAdtsHeader(bytes, size)
                                               ? ReadAdtsHeader(bytes, size, values)
                                               : ReadMpegAudioFrame(bytes, size, values);
    Take(values, confirmation);
}

void CMpegPayloadHeaders::ReadPrivateStream1() {
    // The substream id, then the frame count and the first access unit pointer (AC-3, DTS) or the LPCM
    // header.
    const uint8_t substream = m_payload[0];
    const uint8_t* bytes = m_payload.data() + 1;
    const size_t size = m_payload.size() - 1;
    StreamAudioValues values;
    // The frames of AC-3 and DTS need not start the payload: they are looked for after the pointer.
    if (substream >= 0x80 && substream <= 0x87) {
        NameAudio(GetFourCCName(FourCC("AC-3")));
        // Three bytes are skipped: the frame count and the two-byte pointer. With three or fewer
        // bytes left, only the format name is set.
        if (size > 3)
            Take(values, FindAc3Frame(bytes + 3, size - 3, values));
    } else if (substream >= 0x88 && substream <= 0x8F) {
        NameAudio(QStringLiteral("DTS"));
        if (size > 3)
            Take(values, FindDtsFrame(bytes + 3, size - 3, values));
    } else if (substream >= 0xA0 && substream <= 0xAF) {
        NameAudio(QStringLiteral("DVD Audio (LPCM)"));
        if (ReadLpcmHeader(bytes, size, values))
            Take(values, FrameConfirmation::kConfirmed);
    }
}

void CMpegPayloadHeaders::NameAudio(const QString& format) {
    // Once a header has given values, its own format name stays in place.
    if (m_audio == FrameConfirmation::kNone)
        m_media.m_strAudioFormat = format;
}

void CMpegPayloadHeaders::Take(const StreamAudioValues& values, FrameConfirmation confirmation) {
    // A confirmed header replaces an unconfirmed one, never the other way round.
    if (confirmation == FrameConfirmation::kNone || m_audio == FrameConfirmation::kConfirmed ||
        (m_audio == FrameConfirmation::kUnconfirmed && confirmation == FrameConfirmation::kUnconfirmed))
        return;
    m_audio = confirmation;
    m_media.m_strAudioFormat = values.format;
    m_media.m_nFrequency = values.frequency;
    m_media.m_nChannels = values.channels;
    m_media.m_nBPC = values.bits;
    m_media.m_nAudioRate = values.kbitPerSecond;
    // This may end the search at the start of the file when audio was the last kind missing.
    m_sought.AudioFound();
}
