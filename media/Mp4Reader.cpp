/*
 * Reads MP4 and QuickTime files into property records by walking their atoms: the top level, then
 * moov into movie header, tracks and user data, and each track into its header, edits, media,
 * sample tables and sample entries. Parsers read from m_file's current position, and WalkChildren
 * moves to each child's end afterwards, so a parser may stop anywhere inside its atom. Each track
 * is gathered in m_track, then copied to m_video or m_audio by its handler, with its durations
 * appended to m_trackTimes. After the walk, Read inspects MPEG audio frames, settles the length
 * from the longest track and derives bit rates not stated by a codec configuration.
 */
#include "media/Mp4Reader.h"

#include "media/AnsiText.h"
#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/MpegAudioFrames.h"
#include "media/MpegAudioNames.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <type_traits>

namespace {

// An atom type as read big-endian: its first character in the high byte.
constexpr uint32_t Type(const char (&t)[5]) {
    // Swapping FourCC's value makes the constant equal Be32 of the four type bytes, which is how
    // ReadMp4AtomHeader stores atom types, so the two can be compared directly.
    return ByteSwap32(FourCC(t));
}
// Item names that start with the copyright sign (0xA9).
constexpr uint32_t Item(const char (&t)[4]) {
    return 0xA9000000u | (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2]));
}

constexpr uint32_t kVide = Type("vide");
constexpr uint32_t kSoun = Type("soun");
// Media information read again when its handler came late: a few per file, as real files need.
constexpr int kMaxDeferredMediaInfo = 16;
// Text values of this many bytes or more are skipped unread and yield an empty string.
constexpr uint64_t kMaxText = 4096;

// Codec configuration boxes are small; a larger one is skipped.
constexpr uint64_t kMaxConfiguration = 65536;
// Tracks whose lengths are kept for the movie's length; real files have a few.
constexpr size_t kMaxTracks = 4096;

// The bits of a sample of the QuickTime PCM types that their type names; 0 for the others, whose
// sound description says (twos, sowt) or which name no size.
uint8_t PcmTypeBits(uint32_t type) {
    switch (type) {
    case Type("in24"):
        return 24;
    case Type("in32"):
    case Type("fl32"):
        return 32;
    case Type("fl64"):
        return 64;
    default:
        return 0;
    }
}

int64_t ClampLength(uint64_t value) {
    // Lengths above the int64_t maximum are capped so the signed length fields never turn
    // negative.
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

} // namespace

bool ReadMp4Properties(const QString& path, const CAmPropertyRecords& records,
                       const CAmReadContext& context) {
    CMp4Reader reader(records, context);
    return reader.Read(path);
}

CMp4Reader::CMp4Reader(const CAmPropertyRecords& records, const CAmReadContext& context)
    : m_records(records), m_pContext(&context) {}

bool CMp4Reader::Read(const QString& path) {
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    // The result reflects only the atom walk; the later steps still run after an early stop so
    // that whatever was read is used. Bit rates need a nonzero length.
    const bool result = WalkMp4Atoms();
    ReadMpegAudioHeader();
    CompleteTimes();
    if (m_records.media->m_nLength != 0)
        CompleteBitRates();
    m_file.Close();
    return result;
}

uint64_t CMp4Reader::Position() const {
    // A negative position from the file (an error) is treated as 0.
    return static_cast<uint64_t>(std::max<int64_t>(m_file.Position(), 0));
}

bool CMp4Reader::SkipTo(uint64_t end) {
    // Never moves backwards: a position already at or past end counts as success.
    return Position() >= end || m_file.SkipTo(end);
}

bool CMp4Reader::ReadBytes(uint8_t* buffer, uint32_t count) {
    // Read lowers got to the number of bytes delivered, so a short read fails.
    uint32_t got = count;
    m_file.Read(buffer, got);
    return got == count;
}

bool CMp4Reader::ReadBody(const Atom& atom, std::vector<uint8_t>& body, uint64_t limit) {
    const uint64_t position = Position();
    // The body runs from the current position to the atom's end; a position past that end, or a
    // body over limit, is refused. An empty body succeeds without a read.
    if (position > atom.end || atom.end - position > limit)
        return false;
    body.resize(static_cast<size_t>(atom.end - position));
    return body.empty() || ReadBytes(body.data(), static_cast<uint32_t>(body.size()));
}

bool CMp4Reader::ReadVersionedHead(uint8_t* head, uint32_t size0, uint32_t size1, uint8_t& version) {
    uint32_t flags = 0;
    // Version 1 boxes have wider (64-bit) time fields, so their fixed head is size1 bytes instead
    // of size0.
    return ReadFullBoxHeader(version, flags) && ReadBytes(head, version == 1 ? size1 : size0);
}

bool CMp4Reader::ReadFullBoxHeader(uint8_t& version, uint32_t& flags) {
    return m_file.ReadByte(version) && m_file.Read24BE(flags);
}

QString CMp4Reader::ReadUtf8Text(uint64_t size) {
    // Oversized text is skipped so the walk stays aligned, and an empty string is returned.
    if (size >= kMaxText) {
        SkipTo(Position() + size);
        return QString();
    }
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    uint32_t got = static_cast<uint32_t>(size);
    m_file.Read(bytes.data(), got);
    // A short read truncates to what arrived, and the text then ends at the first NUL.
    bytes.truncate(got);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

bool CMp4Reader::ReadMp4AtomHeader(Atom& atom) {
    const uint64_t size = static_cast<uint64_t>(m_file.Size());
    atom.start = Position();
    uint32_t size32 = 0;
    // A start at or past the file's end, or a 32-bit size reaching beyond the file, ends the walk.
    if (atom.start >= size || !m_file.ReadDWordBE(size32) || size32 > size - atom.start)
        return false;
    uint8_t type[4];
    if (!ReadBytes(type, 4))
        return false;
    for (int i = 0; i < 4; ++i) {
        const bool printable = type[i] >= 0x20 && type[i] <= 0x7E;
        if (!printable && !(i == 0 && type[i] == 0xA9))
            return false;
    }
    atom.type = Be32(type);
    uint64_t atomSize = size32;
    uint64_t header = 8;
    // A size of 1 means a 64-bit size follows and the header is 16 bytes; a size of 0 means the
    // atom runs to the end of the file.
    if (size32 == 1) {
        if (!m_file.ReadQWordBE(atomSize))
            return false;
        header = 16;
    } else if (size32 == 0) {
        atomSize = size - atom.start;
    }
    // uuid atoms carry a 16-byte extended type, which counts as header. For example an 8-byte
    // "free" atom at offset 100 ends at 108 with an empty body.
    if (atom.type == Type("uuid")) {
        uint8_t extended[16];
        if (!ReadBytes(extended, sizeof extended))
            return false;
        header += 16;
    }
    // An atom smaller than its own header, or running past the file, would send the walk backwards or
    // nowhere: it ends the walk.
    if (atomSize < header || atomSize > size - atom.start)
        return false;
    atom.end = atom.start + atomSize;
    return true;
}

template <typename Visit> bool CMp4Reader::WalkChildren(const Atom& parent, Visit&& visit) {
    // A failing header or a stop request ends this walk with false, and callers up the tree stop
    // too. A visitor need not consume its child, since the walk skips to child.end afterwards.
    while (Position() < parent.end) {
        if (m_pContext->IsStopRequested())
            return false;
        Atom child;
        if (!ReadMp4AtomHeader(child))
            return false;
        // Void-returning visitors can never end the walk; bool-returning ones end it by returning
        // false.
        if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Atom&>>)
            visit(child);
        else if (!visit(child))
            return false;
        if (!SkipTo(child.end))
            return false;
    }
    return true;
}

bool CMp4Reader::WalkMp4Atoms() {
    // The whole file is treated as one parent atom from offset 0 to its size.
    const Atom file{0, static_cast<uint64_t>(m_file.Size()), 0};
    return WalkChildren(file, [&](const Atom& atom) {
        if (atom.type == Type("moov"))
            ReadMovie(atom);
    });
}

bool CMp4Reader::ReadMovie(const Atom& moov) {
    return WalkChildren(moov, [&](const Atom& atom) {
        if (atom.type == Type("mvhd"))
            ReadMovieHeader(atom);
        else if (atom.type == Type("trak"))
            ReadTrack(atom);
        else if (atom.type == Type("udta"))
            ReadUserData(atom);
    });
}

void CMp4Reader::ReadMovieHeader(const Atom&) {
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!ReadFullBoxHeader(version, flags))
        return;
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    // Version 1 uses 64-bit creation, modification and duration fields; version 0 uses 32-bit
    // ones, and the time scale is 32-bit in both.
    if (version == 1) {
        uint64_t creation = 0;
        uint64_t modification = 0;
        if (!m_file.ReadQWordBE(creation) || !m_file.ReadQWordBE(modification) ||
            !m_file.ReadDWordBE(timeScale) || !m_file.ReadQWordBE(duration))
            return;
    } else {
        uint32_t creation = 0;
        uint32_t modification = 0;
        uint32_t duration32 = 0;
        if (!m_file.ReadDWordBE(creation) || !m_file.ReadDWordBE(modification) ||
            !m_file.ReadDWordBE(timeScale) || !m_file.ReadDWordBE(duration32))
            return;
        duration = duration32;
    }
    if (timeScale != 0) {
        // The product is taken in 128 bits so a 64-bit duration cannot overflow, and half the
        // scale rounds the result; for example 90000 ticks at 600 per second gives (90000000 +
        // 300) / 600 = 150000 ms.
        const unsigned __int128 ms =
            (static_cast<unsigned __int128>(duration) * 1000 + timeScale / 2) / timeScale;
        m_records.media->m_nLength =
            ClampLength(ms > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                                  : static_cast<uint64_t>(ms));
    }
    // Stored even when 0; LengthMs and CompleteTimes read it after the walk.
    m_movieTimeScale = timeScale;
}

void CMp4Reader::ReadTrack(const Atom& trak) {
    // Per-track state is reset, because the readers of this trak's children write into m_track and
    // the hint fields.
    m_currentTrackId = 0;
    m_hintReferenceTrackId = 0;
    m_hintAverageBitRate = 0;
    m_track = Track();
    WalkChildren(trak, [&](const Atom& atom) {
        if (atom.type == Type("tkhd"))
            ReadTrackHeader();
        else if (atom.type == Type("mdia"))
            ReadMedia(atom);
        else if (atom.type == Type("tref"))
            ReadTrackReferences(atom);
        else if (atom.type == Type("edts"))
            ReadEditList(atom);
    });
    // A later track with the same handler replaces an earlier one, so the last video and last
    // audio track are the ones kept.
    if (m_track.handler == kVide)
        m_video = m_track;
    else if (m_track.handler == kSoun)
        m_audio = m_track;
    // The movie time scale is left 0 here; CompleteTimes fills it in, so the mvhd value is used
    // even when mvhd follows the tracks.
    if ((m_track.handler == kVide || m_track.handler == kSoun) && m_trackTimes.size() < kMaxTracks)
        m_trackTimes.push_back(
            Mp4TrackTimes{0, m_track.headerDuration, m_track.mediaTimeScale, m_track.timing.Ticks()});
    // A hint track's average rate goes to the track it references, but only when that id matches
    // the video or audio track id set by a track read earlier.
    if (m_hintAverageBitRate != 0 && m_hintReferenceTrackId != 0) {
        const int32_t rate = KbitPerSecond(m_hintAverageBitRate);
        if (m_hintReferenceTrackId == m_videoTrackId)
            m_records.media->m_nVideoRate = rate;
        else if (m_hintReferenceTrackId == m_audioTrackId)
            m_records.media->m_nAudioRate = rate;
    }
}

void CMp4Reader::ReadTrackHeader() {
    CMultimediaInfo& media = *m_records.media;
    uint8_t version = 0;
    uint8_t head[32];
    if (!ReadVersionedHead(head, 20, 32, version))
        return;
    // The version 0 head is creation, modification, track id (offset 8), reserved and a 32-bit
    // duration (offset 16); version 1 widens the times and duration, moving the id to 16 and the
    // duration to 24.
    m_currentTrackId = Be32(head + (version == 1 ? 16 : 8));
    m_track.headerDuration = version == 1 ? Be64(head + 24) : Be32(head + 16);
    uint8_t rest[60];
    if (!ReadBytes(rest, sizeof rest))
        return;
    // Width and height sit after 52 bytes of reserved fields, layer, group, volume and matrix, and
    // are 16.16 fixed point; for example 0x07800000 becomes 1920.
    const uint32_t width = Be32(rest + 52) >> 16;
    const uint32_t height = Be32(rest + 56) >> 16;
    // Only the first nonzero track header size is kept; a visual sample entry overwrites it later
    // anyway.
    if (media.m_nWidth == 0 && width != 0)
        media.m_nWidth = static_cast<int32_t>(width);
    if (media.m_nHeight == 0 && height != 0)
        media.m_nHeight = static_cast<int32_t>(height);
}

void CMp4Reader::ReadMedia(const Atom& mdia) {
    uint32_t handler = 0;
    bool pending = false;
    uint64_t minfStart = 0;
    Atom minf;
    const bool walked = WalkChildren(mdia, [&](const Atom& atom) {
        if (atom.type == Type("hdlr")) {
            handler = ReadHandler();
            m_track.handler = handler;
        } else if (atom.type == Type("mdhd")) {
            ReadMediaHeader();
        } else if (atom.type == Type("minf")) {
            if (handler != 0) {
                ReadMediaInformation(atom, handler);
            } else {
                pending = true;
                // minfStart is the body's start, since the header has already been read when the
                // visitor runs.
                minfStart = Position();
                minf = atom;
            }
        }
    });
    if (!walked)
        return;
    // The media information came before its handler: read it again, now that the handler is known.
    if (pending && handler != 0 && m_deferredMediaInfo < kMaxDeferredMediaInfo) {
        ++m_deferredMediaInfo;
        // resume is the end of the mdia walk; the reader seeks back into minf, reads it with the
        // now-known handler, then returns to resume unless that read already ended past it.
        const uint64_t resume = Position();
        if (!m_file.Seek(static_cast<int64_t>(minfStart), CMorFile::kBegin))
            return;
        ReadMediaInformation(minf, handler);
        if (Position() < resume)
            m_file.Seek(static_cast<int64_t>(resume), CMorFile::kBegin);
    }
}

void CMp4Reader::ReadMediaHeader() {
    // Creation and modification times (64-bit in version 1), then the time scale.
    uint8_t version = 0;
    uint8_t head[20];
    // The time scale is at offset 8 of the version 0 head and at 16 of the version 1 head, after
    // the two creation and modification times.
    if (ReadVersionedHead(head, 12, 20, version))
        m_track.mediaTimeScale = Be32(head + (version == 1 ? 16 : 8));
}

uint32_t CMp4Reader::ReadHandler() {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t predefined = 0;
    uint32_t type = 0;
    // The handler type follows a 4-byte pre_defined field. It tags m_currentTrackId, so a tkhd
    // read before this box is needed for the track ids to be right.
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(predefined) || !m_file.ReadDWordBE(type))
        return 0;
    if (type == kVide)
        m_videoTrackId = m_currentTrackId;
    else if (type == kSoun)
        m_audioTrackId = m_currentTrackId;
    return type;
}

void CMp4Reader::ReadTrackReferences(const Atom& tref) {
    WalkChildren(tref, [&](const Atom& atom) {
        if (atom.type == Type("hint")) {
            uint32_t id = 0;
            // Each 4-byte id in the hint reference replaces the last, so the final id stands.
            while (Position() + 4 <= atom.end && m_file.ReadDWordBE(id))
                m_hintReferenceTrackId = id;
        }
    });
}

void CMp4Reader::ReadEditList(const Atom& edts) {
    WalkChildren(edts, [&](const Atom& atom) {
        if (atom.type != Type("elst"))
            return;
        uint8_t version = 0;
        uint32_t flags = 0;
        uint32_t count = 0;
        if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(count))
            return;
        // Each edit: its length in movie ticks, the media time it starts at (-1: an empty edit), a rate.
        const uint64_t entrySize = version == 1 ? 20 : 12;
        // The stated count is capped by the entries that fit in the rest of the box.
        const uint64_t entries =
            std::min<uint64_t>(count, (atom.end - std::min(atom.end, Position())) / entrySize);
        uint64_t shown = 0;
        for (uint64_t i = 0; i < entries; ++i) {
            uint8_t entry[20];
            if (!ReadBytes(entry, static_cast<uint32_t>(entrySize)))
                return;
            const uint64_t duration = version == 1 ? Be64(entry) : Be32(entry);
            const uint64_t mediaTime = version == 1 ? Be64(entry + 8) : Be32(entry + 4);
            const bool empty = mediaTime == (version == 1 ? UINT64_MAX : UINT32_MAX);
            // The start of the first non-empty edit, and the total length of all non-empty edits
            // in movie ticks, are kept; edits of an empty 1000, then 500 ticks from media time
            // 1024, then 300 more give editMediaTime 1024 and editDuration 800.
            if (!empty && shown == 0)
                m_track.editMediaTime = mediaTime;
            if (!empty)
                shown += duration;
        }
        m_track.editDuration = shown;
    });
}

void CMp4Reader::ReadMediaInformation(const Atom& minf, uint32_t handler) {
    WalkChildren(minf, [&](const Atom& atom) {
        if (atom.type == Type("hmhd")) {
            uint8_t version = 0;
            uint32_t flags = 0;
            uint8_t data[12];
            // After the full-box header, hmhd holds 2-byte maximum and average PDU sizes and a
            // 4-byte maximum rate, then the 4-byte average rate at offset 8.
            if (ReadFullBoxHeader(version, flags) && ReadBytes(data, sizeof data))
                m_hintAverageBitRate = Be32(data + 8);
        } else if (atom.type == Type("stbl")) {
            ReadSampleTable(atom, handler);
        } else if (atom.type == Type("hdlr")) {
            // A data handler: its track ids stay as the media handler set them.
            const uint32_t videoTrack = m_videoTrackId;
            const uint32_t audioTrack = m_audioTrackId;
            const uint32_t type = ReadHandler();
            if (type != kVide && type != kSoun) {
                m_videoTrackId = videoTrack;
                m_audioTrackId = audioTrack;
            }
        }
    });
}

void CMp4Reader::ReadSampleTable(const Atom& stbl, uint32_t handler) {
    WalkChildren(stbl, [&](const Atom& atom) {
        if (atom.type == Type("stsd"))
            ReadSampleDescriptions(atom, handler);
        else if (atom.type == Type("stts"))
            ReadTimeToSample(atom);
        else if (atom.type == Type("stsz"))
            ReadSampleSizes(atom);
        else if (atom.type == Type("stsc"))
            ReadSampleToChunk(atom);
        else if (atom.type == Type("stco") || atom.type == Type("co64"))
            ReadChunkOffsets(atom.type == Type("co64"));
    });
}

void CMp4Reader::ReadSampleDescriptions(const Atom& stsd, uint32_t handler) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(count))
        return;
    // Each entry is an atom of at least 8 bytes inside the box.
    for (uint32_t i = 0; i < count && Position() + 8 <= stsd.end; ++i) {
        Atom entry;
        if (!ReadMp4AtomHeader(entry))
            return;
        // These are the eight bytes that begin every sample entry after its header; the typed
        // fields follow them.
        uint8_t reserved[8];
        if (!ReadBytes(reserved, sizeof reserved))
            return;
        if (handler == kVide)
            ReadVisualSampleEntry(entry);
        else if (handler == kSoun)
            ReadAudioSampleEntry(entry);
        if (!SkipTo(entry.end))
            return;
    }
}

void CMp4Reader::ReadVisualSampleEntry(const Atom& entry) {
    CMultimediaInfo& media = *m_records.media;
    // The codec tables key a type with its first character in the low byte.
    media.m_strVideoFormat = GetFourCCName(ByteSwap32(entry.type));
    uint8_t data[70];
    if (!ReadBytes(data, sizeof data))
        return;
    // After 16 reserved bytes come width, height and the 16.16 resolutions; the depth at 66
    // follows the frame count and 32-byte compressor name.
    const uint16_t width = Be16(data + 16);
    const uint16_t height = Be16(data + 18);
    if (width != 0)
        media.m_nWidth = width;
    if (height != 0)
        media.m_nHeight = height;
    media.m_nHorzResolution = static_cast<int32_t>(Be32(data + 20) >> 16);
    media.m_nVertResolution = static_cast<int32_t>(Be32(data + 24) >> 16);
    const uint16_t depth = Be16(data + 66);
    // A depth of 0 is taken as 24; otherwise its low byte is used.
    media.m_nBPP = depth == 0 ? 24 : static_cast<uint8_t>(depth & 0xFF);
    // Only the first child atom is checked, and only for an esds.
    if (Position() + 8 <= entry.end) {
        Atom child;
        if (ReadMp4AtomHeader(child) && child.type == Type("esds"))
            ReadEsds(child, true);
    }
}

void CMp4Reader::ReadAudioSampleEntry(const Atom& entry) {
    CMultimediaInfo& media = *m_records.media;
    media.m_strAudioFormat = GetFourCCName(ByteSwap32(entry.type));
    // A QuickTime ".mp3" entry holds MPEG audio frames as an mp4a entry of MPEG-1 audio does.
    if (entry.type == Type(".mp3"))
        m_track.objectType = 0x6B;
    uint8_t data[20];
    if (!ReadBytes(data, sizeof data))
        return;
    // Channels, sample size and a 16.16 rate follow an 8-byte version, revision and vendor; the
    // rate is kept in tenths, for example 44100 becomes 4410, as ApplyAudioConfig also does.
    media.m_nChannels = static_cast<uint8_t>(Be16(data + 8) & 0xFF);
    media.m_nBPC = static_cast<uint8_t>(Be16(data + 10) & 0xFF);
    media.m_nFrequency = static_cast<int32_t>((Be32(data + 16) >> 16) / 10);
    // QuickTime sound descriptions of version 1 add four 32-bit values; those of version 2 give the
    // rate as a double, the channels and the bits per channel in 36 bytes of their own.
    const uint16_t version = Be16(data);
    if (version == 1) {
        uint8_t extension[16];
        if (!ReadBytes(extension, sizeof extension))
            return;
    } else if (version == 2) {
        uint8_t extension[36];
        if (!ReadBytes(extension, sizeof extension))
            return;
        const double rate = std::bit_cast<double>(Be64(extension + 4));
        // Rates outside 1 Hz to 1 GHz, including NaN, which fails both comparisons, leave the
        // version 0 rate in place.
        if (rate >= 1 && rate < 1e9)
            media.m_nFrequency = static_cast<int32_t>(static_cast<uint32_t>(rate) / 10);
        media.m_nChannels = static_cast<uint8_t>(Be32(extension + 12) & 0xFF);
        media.m_nBPC = static_cast<uint8_t>(Be32(extension + 20) & 0xFF);
    }
    // A version 0 or 1 description states 16 bits for these types, whatever their samples hold.
    if (version != 2 && PcmTypeBits(entry.type) != 0)
        media.m_nBPC = PcmTypeBits(entry.type);
    // The position is now past the fixed fields, where the codec configuration children begin.
    ReadAudioConfigurations(entry);
}

// Only stated (nonzero) values are applied. A stated bit rate is also kept as the track's
// statedRate, so CompleteBitRates keeps it rather than measuring one.
void CMp4Reader::ApplyAudioConfig(const Mp4AudioConfig& config) {
    CMultimediaInfo& media = *m_records.media;
    if (config.sampleRate != 0)
        media.m_nFrequency = static_cast<int32_t>(config.sampleRate / 10);
    if (config.channels != 0)
        media.m_nChannels = config.channels;
    if (config.bitsPerSample != 0)
        media.m_nBPC = config.bitsPerSample;
    if (config.bitRate != 0) {
        media.m_nAudioRate = config.bitRate;
        m_track.statedRate = config.bitRate;
    }
}

void CMp4Reader::ReadAudioConfigurations(const Atom& parent) {
    // Each child starts with at least an 8-byte header; what is left of a sample entry may be padding.
    while (Position() + 8 <= parent.end) {
        Atom child;
        // A child running past its sample entry ends the scan of this entry's configurations.
        if (!ReadMp4AtomHeader(child) || child.end > parent.end)
            return;
        Mp4AudioConfig config;
        std::vector<uint8_t> body;
        bool stated = false;
        if (child.type == Type("esds")) {
            ReadEsds(child, false);
        } else if (child.type == Type("wave") && parent.type != Type("wave")) {
            ReadAudioConfigurations(child);
        } else if (child.type == Type("dac3")) {
            stated =
                ReadBody(child, body, kMaxConfiguration) && ParseAc3Config(body.data(), body.size(), config);
            // In a QuickTime sound description's "wave" box the nominal rate gives way to the measured
            // one, as mediainfo shows it.
            if (parent.type == Type("wave"))
                config.bitRate = 0;
        } else if (child.type == Type("dec3")) {
            stated =
                ReadBody(child, body, kMaxConfiguration) && ParseEac3Config(body.data(), body.size(), config);
        } else if (child.type == Type("dfLa") || child.type == Type("alac")) {
            uint8_t version = 0;
            uint32_t flags = 0;
            const auto parse = child.type == Type("dfLa") ? ParseFlacConfig : ParseAlacConfig;
            // Both dfLa and alac bodies begin with a version and flags, which the parsers do not
            // expect.
            stated = ReadFullBoxHeader(version, flags) && ReadBody(child, body, kMaxConfiguration) &&
                     parse(body.data(), body.size(), config);
        }
        if (stated)
            ApplyAudioConfig(config);
        if (!SkipTo(child.end))
            return;
    }
}

// For video only the average rate is used, and only when no rate was set before; audio also
// records the object type and may apply the AAC configuration.
void CMp4Reader::ReadEsds(const Atom& esds, bool video) {
    uint8_t version = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> body;
    if (!ReadFullBoxHeader(version, flags) || !ReadBody(esds, body, kMaxConfiguration))
        return;
    Mp4EsDescriptor descriptor;
    const bool whole = ParseEsDescriptor(body.data(), body.size(), descriptor);
    CMultimediaInfo& media = *m_records.media;
    // hasAverage can be set even when the descriptor parse failed later on.
    if (descriptor.hasAverage) {
        int32_t& target = video ? media.m_nVideoRate : media.m_nAudioRate;
        if (target == 0)
            target = KbitPerSecond(descriptor.avgBitRate);
        // The object type is what lets ReadMpegAudioHeader recognise an MPEG audio track.
        if (!video)
            m_track.objectType = descriptor.objectType;
        // The average rate of an AAC stream stands as mediainfo shows it; a measured one would count the
        // priming and padding that the edits cut.
        if (!video && HasAudioSpecificConfig(descriptor.objectType) && descriptor.avgBitRate != 0) {
            target = KbitPerSecond(descriptor.avgBitRate);
            m_track.statedRate = target;
        }
    }
    // The AAC decoder configuration holds the stream's own rate and channels.
    Mp4AudioConfig config;
    // The specific info range is trusted only when the whole descriptor parsed.
    if (!video && whole && HasAudioSpecificConfig(descriptor.objectType) &&
        ParseAudioSpecificConfig(body.data() + descriptor.specificOffset, descriptor.specificSize, config))
        ApplyAudioConfig(config);
}

void CMp4Reader::ReadTimeToSample(const Atom& stts) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(count))
        return;
    // The count is bounded by the entries the box holds.
    const uint64_t entries = std::min<uint64_t>(count, (stts.end - std::min(stts.end, Position())) / 8);
    // A second stts in the same track replaces the first rather than adding to it.
    m_track.timing = CMp4SampleTiming();
    for (uint64_t i = 0; i < entries; ++i) {
        // The stop request is polled once every 65536 entries, at i = 65535, 131071 and so on.
        if ((i & 0xFFFF) == 0xFFFF && m_pContext->IsStopRequested())
            return;
        uint32_t samples = 0;
        uint32_t delta = 0;
        if (!m_file.ReadDWordBE(samples) || !m_file.ReadDWordBE(delta))
            return;
        m_track.timing.Add(samples, delta);
    }
}

void CMp4Reader::ReadSampleSizes(const Atom& stsz) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t sampleSize = 0;
    uint32_t count = 0;
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(sampleSize) || !m_file.ReadDWordBE(count))
        return;
    m_track.sizes = CMp4SampleBytes();
    // With a constant size no table follows, so the total comes from size and count; otherwise
    // each size feeds both the byte total and the sample starts.
    if (sampleSize != 0) {
        m_track.sizes.SetConstant(sampleSize, count);
        m_track.starts.SetConstantSize(sampleSize);
    } else {
        const uint64_t entries = std::min<uint64_t>(count, (stsz.end - std::min(stsz.end, Position())) / 4);
        for (uint64_t i = 0; i < entries; ++i) {
            if ((i & 0xFFFF) == 0xFFFF && m_pContext->IsStopRequested())
                return;
            uint32_t size = 0;
            if (!m_file.ReadDWordBE(size))
                break;
            m_track.sizes.Add(size);
            m_track.starts.AddSampleSize(size);
        }
    }
}

void CMp4Reader::ReadSampleToChunk(const Atom& stsc) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(count))
        return;
    // Only the runs that place the first samples are read.
    const uint64_t entries = std::min<uint64_t>(
        {count, (stsc.end - std::min(stsc.end, Position())) / 12, CMp4SampleStarts::kSamples});
    for (uint64_t i = 0; i < entries; ++i) {
        uint8_t entry[12];
        if (!ReadBytes(entry, sizeof entry))
            return;
        m_track.starts.AddChunkRun(Be32(entry), Be32(entry + 4));
    }
}

void CMp4Reader::ReadChunkOffsets(bool wide) {
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    if (!ReadFullBoxHeader(version, flags) || !m_file.ReadDWordBE(count))
        return;
    // Offsets are read only while the start table still wants chunks, so a long table is not read
    // in full.
    for (uint32_t i = 0; i < count && m_track.starts.WantsChunks(); ++i) {
        uint32_t offset32 = 0;
        uint64_t offset = 0;
        if (!(wide ? m_file.ReadQWordBE(offset) : m_file.ReadDWordBE(offset32)))
            return;
        m_track.starts.AddChunkOffset(wide ? offset : offset32);
    }
}

void CMp4Reader::ReadMpegAudioHeader() {
    // This applies only when the last sound track's object type marks MPEG audio, which an mp4a
    // esds or a ".mp3" entry sets.
    if (m_audio.handler != kSoun || !IsMpegAudioObject(m_audio.objectType))
        return;
    CMultimediaInfo& media = *m_records.media;
    // The object types tell MPEG-1 from MPEG-2 audio but not the layer.
    media.m_strAudioFormat = QStringLiteral("MPEG Audio");
    CMpegAudioHeader header;
    uint32_t constantRate = 0;
    // The samples are read where the tables place them: a chunk may hold a frame or two between video.
    if (!ReadMpegAudioFramesAt(m_file, m_audio.starts.Starts(), static_cast<uint64_t>(m_file.Size()), header,
                               constantRate))
        return;
    // The names by table index: versions by their ID bits from 3, layers from 4.
    media.m_strAudioFormat = MpegAudioName(3 - header.versionBits) + u' ' + MpegAudioName(3 + header.layer);
    media.m_nFrequency = static_cast<int32_t>(MpegAudioSamplingRate(header) / 10);
    // Channel mode 3 is single-channel; every other mode is counted as two channels.
    media.m_nChannels = header.channelMode == 3 ? 1 : 2;
    // A constant bit rate, which the frame headers state, stands as mediainfo shows it; the rate of the
    // sample sizes holds the encoder's delay and padding.
    if (constantRate != 0) {
        m_audio.statedRate = static_cast<int32_t>(constantRate);
        media.m_nAudioRate = m_audio.statedRate;
    }
}

void CMp4Reader::ReadUserData(const Atom& udta) {
    WalkChildren(udta, [&](const Atom& atom) {
        if (atom.type == Type("Xtra")) {
            // Xtra entries are read back to back until one fails or the atom ends.
            while (Position() < atom.end && ReadXtraEntry(atom.end)) {
            }
        } else if (atom.type == Type("meta")) {
            ReadMp4Meta(atom);
        }
    });
}

void CMp4Reader::ReadMp4Meta(const Atom& meta) {
    uint8_t version = 0;
    uint32_t flags = 0;
    // meta is a full box: its version and flags come before its children.
    if (!ReadFullBoxHeader(version, flags))
        return;
    WalkChildren(meta, [&](const Atom& atom) {
        if (atom.type == Type("hdlr")) {
            const uint32_t videoTrack = m_videoTrackId;
            const uint32_t audioTrack = m_audioTrackId;
            const uint32_t type = ReadHandler();
            if (type != kVide && type != kSoun) {
                m_videoTrackId = videoTrack;
                m_audioTrackId = audioTrack;
            }
        } else if (atom.type == Type("ilst")) {
            ReadItemList(atom);
        }
    });
    SkipTo(meta.end);
}

void CMp4Reader::ReadItemList(const Atom& ilst) {
    // Only these items are read; all other items in the list are skipped by the walk.
    static constexpr uint32_t kItems[] = {
        Type("----"), Item("ART"), Item("alb"),  Type("gnre"), Item("trk"),  Type("disk"),
        Type("cpil"), Item("nam"), Item("com"),  Item("gen"),  Type("trkn"), Item("too"),
        Type("tmpo"), Item("grp"), Type("covr"), Item("cmt"),  Item("wrt"),  Item("day")};
    WalkChildren(ilst, [&](const Atom& item) {
        if (std::find(std::begin(kItems), std::end(kItems), item.type) != std::end(kItems))
            ReadItem(item);
    });
}

void CMp4Reader::ReadItem(const Atom& item) {
    WalkChildren(item, [&](const Atom& child) {
        // A data atom needs 16 bytes: its 8-byte header, then version and a 24-bit value type,
        // then a 4-byte locale.
        const uint64_t size = child.end - child.start;
        if (child.type == Type("data") && size >= 16) {
            uint8_t version = 0;
            uint32_t type = 0;
            uint32_t locale = 0;
            // The flags word carries the value type: 1 is read as UTF-8 text and 0 as the integers
            // below. Returning false ends this item's walk.
            if (!ReadFullBoxHeader(version, type) || !m_file.ReadDWordBE(locale))
                return false;
            const uint64_t valueSize = child.end - Position();
            if (type == 1) {
                const QString text = ReadUtf8Text(valueSize);
                switch (item.type) {
                case Item("ART"):
                    m_records.tags->m_strArtist = text;
                    break;
                case Item("alb"):
                    m_records.tags->m_strAlbum = text;
                    break;
                case Item("nam"):
                    m_records.document->m_strTitle = text;
                    break;
                case Item("gen"):
                    m_records.tags->m_strGenre = text;
                    break;
                case Item("cmt"):
                    m_records.document->m_strComments = text;
                    break;
                case Item("day"):
                    m_records.tags->m_strYear = text;
                    break;
                default:
                    break;
                }
            } else if (type == 0 && item.type == Type("gnre") && valueSize >= 2) {
                // An ID3v1 genre number plus one.
                uint16_t number = 0;
                // For example a stored 18 looks up GenreName(17); a 0, or a number without a name,
                // leaves the genre unchanged.
                if (m_file.ReadWordBE(number) && number != 0 && !GenreName(number - 1).isEmpty())
                    m_records.tags->m_strGenre = GenreName(number - 1);
            } else if (type == 0 && item.type == Type("trkn") && size == 24) {
                uint16_t reserved = 0;
                uint16_t track = 0;
                if (m_file.ReadWordBE(reserved) && m_file.ReadWordBE(track))
                    m_records.tags->m_strTrack = QString::number(track);
            }
        }
        return true;
    });
}

bool CMp4Reader::ReadXtraEntry(uint64_t end) {
    const uint64_t start = Position();
    uint32_t entrySize = 0;
    uint32_t nameLength = 0;
    // An entry is its 4-byte size, a 4-byte name length, the name, a 4-byte value count and the
    // values; its size must fit both the file and the Xtra atom.
    if (!m_file.ReadDWordBE(entrySize) || entrySize < 4 ||
        entrySize > static_cast<uint64_t>(m_file.Size()) - start || start + entrySize > end ||
        !m_file.ReadDWordBE(nameLength) || nameLength >= 260)
        return false;
    char name[260];
    uint32_t got = nameLength;
    m_file.Read(name, got);
    if (got != nameLength)
        return false;
    const QString attribute = DecodeAnsiText(name, nameLength);
    uint32_t values = 0;
    if (!m_file.ReadDWordBE(values) || values >= 256)
        return false;
    QString text;
    for (uint32_t i = 0; i < values; ++i) {
        uint32_t valueSize = 0;
        uint16_t valueType = 0;
        if (!m_file.ReadDWordBE(valueSize) || !m_file.ReadWordBE(valueType))
            return false;
        // The size counts its own 6-byte header, so the payload is valueSize - 6 bytes of UTF-16LE
        // read up to the first NUL; values are trimmed and joined with ';', so "A" and "B" give
        // "A;B".
        if (valueType == 8) {
            if (valueSize < 6)
                return false;
            const uint64_t size = valueSize - 6;
            if (size >= kMaxText) {
                if (!SkipTo(Position() + size))
                    return false;
            } else {
                QByteArray bytes(static_cast<qsizetype>(size), '\0');
                if (!ReadBytes(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(size)))
                    return false;
                QString value;
                for (qsizetype k = 0; k + 1 < bytes.size(); k += 2) {
                    const char16_t c =
                        static_cast<char16_t>(Le16(reinterpret_cast<const uint8_t*>(bytes.constData()) + k));
                    if (c == 0)
                        break;
                    value.append(QChar(c));
                }
                text += value.trimmed() + u';';
            }
        } else if (valueType == 19 || valueType == 21) {
            if (!SkipTo(Position() + 8))
                return false;
        } else if (valueType == 72) {
            if (!SkipTo(Position() + 16))
                return false;
        } else {
            return false;
        }
    }
    if (!text.isEmpty())
        text.chop(1);
    // Only these two attributes are stored; the others are parsed only to keep the reader aligned.
    if (attribute == u"WM/SubTitle")
        m_records.document->m_strSubject = text;
    else if (attribute == u"WM/Category")
        m_records.document->m_strCategory = text;
    // An entry whose values ran past its stated size fails; otherwise reading moves on to its
    // stated end.
    return Position() <= start + entrySize && SkipTo(start + entrySize);
}

uint64_t CMp4Reader::LengthMs(const Track& track) const {
    const uint64_t length = TrackLengthMs(
        Mp4TrackTimes{m_movieTimeScale, track.headerDuration, track.mediaTimeScale, track.timing.Ticks()});
    // When the track gives no length, the movie length stands, with a negative value taken as 0.
    return length != 0 ? length : static_cast<uint64_t>(std::max<int64_t>(m_records.media->m_nLength, 0));
}

void CMp4Reader::CompleteTimes() {
    CMultimediaInfo& media = *m_records.media;
    // The longest stream, where the tracks tell; else the movie header's length stands.
    uint64_t longest = 0;
    // Each copy gets the movie time scale now that mvhd has surely been read, and the longest
    // video or audio track gives the length.
    for (Mp4TrackTimes times : m_trackTimes) {
        times.movieTimeScale = m_movieTimeScale;
        longest = std::max(longest, TrackLengthMs(times));
    }
    if (longest != 0)
        media.m_nLength = ClampLength(longest);
    if (m_video.handler == kVide && m_video.timing.Samples() != 0) {
        // The video frame count is its sample count, and the frame rate is taken times 100 in the
        // media time scale.
        media.m_nFrames = SaturateToInt32(m_video.timing.Samples());
        media.m_nFPS = m_video.timing.FramesPerSecondTimes100(m_video.mediaTimeScale);
    }
}

void CMp4Reader::CompleteBitRates() {
    CMultimediaInfo& media = *m_records.media;
    if (media.m_nLength <= 0)
        return;
    const bool videoSet = !media.m_strVideoFormat.isEmpty();
    const bool audioSet = !media.m_strAudioFormat.isEmpty();
    // With both formats known but no rate stated and no sample sizes, nothing is measured, and
    // neither stream is given a share of the file's rate.
    if (videoSet && audioSet && media.m_nVideoRate == 0 && media.m_nAudioRate == 0 &&
        m_video.sizes.Total() == 0 && m_audio.sizes.Total() == 0)
        return;
    // Bytes times 8000 over milliseconds is bits per second; for example 10000000 bytes over
    // 100000 ms gives 800000 bit/s before KbitPerSecond.
    const uint64_t fileRate = static_cast<uint64_t>(
        KbitPerSecond(static_cast<double>(m_file.Size()) * 8000 / static_cast<double>(media.m_nLength)));
    // The file's rate less the other stream's, never below 0.
    const auto rest = [fileRate](int32_t other) {
        const uint64_t o = static_cast<uint64_t>(std::max(other, 0));
        return fileRate > o ? fileRate - o : 0;
    };
    // A stream's bytes over the length of its samples (else of the track); a rate its codec configuration
    // states stands.
    const auto complete = [&](const Track& track, int32_t& rate, int32_t other) {
        if (track.statedRate != 0)
            return;
        const uint64_t bytes = track.sizes.Total();
        const double sampleRate = track.timing.BitsPerSecond(bytes, track.mediaTimeScale);
        const uint64_t length = LengthMs(track);
        // An audio track whose edit cuts its priming: its bytes over what the edit shows.
        const double editedRate =
            track.handler == kSoun
                ? EditedBitsPerSecond(Mp4EditedTrack{track.editDuration, m_movieTimeScale,
                                                     track.editMediaTime, track.timing.Ticks(),
                                                     track.mediaTimeScale, track.timing.FirstDelta()},
                                      track.sizes)
                : 0;
        // The preference is the edited rate for audio, then the rate over the sample durations,
        // then bytes over the track length, and only when rate is still 0 the file rate less the
        // other stream's.
        if (bytes != 0 && editedRate > 0)
            rate = KbitPerSecond(editedRate);
        else if (bytes != 0 && sampleRate > 0)
            rate = KbitPerSecond(sampleRate);
        else if (bytes != 0 && length != 0)
            rate = KbitPerSecond(static_cast<double>(bytes) * 8000 / static_cast<double>(length));
        else if (rate == 0)
            rate = SaturateToInt32(rest(other));
    };
    // Video is completed first with the audio rate known so far; audio then uses the video rate
    // just set, so a file of 800 kbit/s whose video has 672 leaves 128 for unmeasured audio.
    if (videoSet)
        complete(m_video, media.m_nVideoRate, media.m_nAudioRate);
    if (audioSet)
        complete(m_audio, media.m_nAudioRate, media.m_nVideoRate);
}
