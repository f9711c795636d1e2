#include "media/FlacReader.h"

#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/Id3Tag.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"
#include "platform/PosixFile.h"

#include <FLAC/metadata.h>

#include <cstdio>
#include <memory>

namespace {

// libFLAC reads through these callbacks from our own descriptor, which keeps the access time.
struct FlacSource {
    CAmReadOnlyFile file;
    // Where the next read starts: SourceRead advances it by the bytes read, and SourceSeek sets
    // it.
    uint64_t offset = 0;
    // Set by a failed read so that SourceEof reports the end and libFLAC stops.
    bool failed = false;
};

size_t SourceRead(void* ptr, size_t size, size_t count, FLAC__IOHandle handle) {
    auto* source = static_cast<FlacSource*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const size_t wanted = size * count;
    const int64_t n = source->file.ReadAt(source->offset, ptr, wanted);
    if (n < 0) {
        source->failed = true;
        return 0;
    }
    source->offset += static_cast<uint64_t>(n);
    // Counts whole items only: with size 4 and 10 bytes read, 2 items are reported while the
    // offset moves by all 10.
    return static_cast<size_t>(n) / size;
}

int SourceSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
    auto* source = static_cast<FlacSource*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(source->offset);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(source->file.Size());
    else if (whence != SEEK_SET)
        return -1;
    // Refuses a position below 0 or above INT64_MAX and leaves the offset as it was: from offset
    // 100, SEEK_CUR by -150 returns -1. A position past the end is allowed.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base))
        return -1;
    source->offset = static_cast<uint64_t>(base + offset);
    return 0;
}

FLAC__int64 SourceTell(FLAC__IOHandle handle) {
    return static_cast<FLAC__int64>(static_cast<FlacSource*>(handle)->offset);
}

int SourceEof(FLAC__IOHandle handle) {
    auto* source = static_cast<FlacSource*>(handle);
    return source->failed || source->offset >= source->file.Size();
}

// Lets unique_ptr free the chain and the iterator on every return path.
struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* iterator) const { FLAC__metadata_iterator_delete(iterator); }
};

// Bytes of an ID3v2 tag in front of the stream, which the audio frames do not count.
uint64_t Id3v2Size(CAmReadOnlyFile& file) {
    uint8_t bytes[10];
    Id3v2Header header;
    // Fewer than ten bytes or no ID3v2 header means there is no tag and gives 0.
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes) ||
        !ParseId3v2Header(bytes, "ID3", header))
        return 0;
    return header.TotalSize();
}

void ApplyStreamInfo(const FLAC__StreamMetadata_StreamInfo& info, uint64_t audioBytes,
                     CMultimediaInfo& media) {
    media.m_strAudioFormat = GetTwoCCName(0xF1AC);
    // Milliseconds of all samples, cut to 32 bits: 441000 samples at 44100 Hz give 10000.
    if (info.sample_rate != 0)
        media.m_nLength = static_cast<int64_t>(
            static_cast<uint32_t>(static_cast<uint64_t>(info.total_samples) * 1000 / info.sample_rate));
    // Kept in tens of hertz: 44100 Hz becomes 4410.
    media.m_nFrequency = static_cast<int32_t>(info.sample_rate / 10);
    media.m_nChannels = static_cast<uint8_t>(info.channels & 0xFF);
    media.m_nBPC = static_cast<uint8_t>(info.bits_per_sample & 0xFF);
    // The frames' bytes over their exact length.
    if (info.sample_rate != 0 && info.total_samples != 0)
        media.m_nAudioRate = KbitPerSecond(static_cast<double>(audioBytes) * 8 * info.sample_rate /
                                           static_cast<double>(info.total_samples));
}

// The comments of one name: several are shown joined by " / ", a date only the last one.
class CommentTarget {
public:
    CommentTarget(QString& target, bool lastWins) : m_target(target), m_lastWins(lastWins) {}
    void Add(const QString& value) {
        // A repeated name is appended unless lastWins is set, in which case the new value replaces
        // the old: ARTIST entries A and B give "A / B", while two DATE entries keep the second.
        if (m_seen && !m_lastWins)
            m_target += QStringLiteral(" / ") + value;
        else
            m_target = value;
        m_seen = true;
    }

private:
    QString& m_target;
    bool m_lastWins;
    bool m_seen = false;
};

void ApplyComments(const FLAC__StreamMetadata_VorbisComment& comments, const CAmPropertyRecords& records) {
    // The names are upper case because each comment's name is upper-cased before it is compared.
    struct {
        const char16_t* name;
        CommentTarget target;
    } targets[] = {
        {u"TITLE", {records.document->m_strTitle, false}},
        {u"ARTIST", {records.tags->m_strArtist, false}},
        {u"ALBUM", {records.tags->m_strAlbum, false}},
        {u"TRACKNUMBER", {records.tags->m_strTrack, false}},
        {u"DATE", {records.tags->m_strYear, true}},
        {u"GENRE", {records.tags->m_strGenre, false}},
        {u"COMMENT", {records.document->m_strComments, false}},
        {u"COPYRIGHT", {records.version->m_strCopyright, false}},
    };
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
        // Entries are converted by their length: they may hold NUL characters.
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(entry.entry),
                                               static_cast<qsizetype>(entry.length));
        // The name ends at the first '='. An entry without one has its whole text as the name and
        // an empty value.
        const qsizetype equals = text.indexOf(u'=');
        const QString name = (equals < 0 ? text : text.left(equals)).toUpper();
        const QString value = equals < 0 ? QString() : text.mid(equals + 1);
        for (auto& target : targets) {
            if (name == target.name)
                target.target.Add(value);
        }
    }
}

} // namespace

bool ReadFlacProperties(const QString& path, const CAmPropertyRecords& records) {
    FlacSource source;
    if (!source.file.Open(path))
        return false;
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> iterator(FLAC__metadata_iterator_new());
    // If no chain or iterator can be made, or libFLAC cannot read the metadata, the file still
    // counts as read: the result is true with nothing set.
    if (!chain || !iterator)
        return true;
    // Only reading, seeking, telling and end-of-file are given; the write and close slots stay
    // null.
    const FLAC__IOCallbacks callbacks{SourceRead, nullptr, SourceSeek, SourceTell, SourceEof, nullptr};
    if (!FLAC__metadata_chain_read_with_callbacks(chain.get(), &source, callbacks))
        return true;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    const FLAC__StreamMetadata* info = nullptr;
    const FLAC__StreamMetadata* comments = nullptr;
    // The audio frames are what follows an ID3v2 tag, the "fLaC" marker and the metadata blocks with their
    // headers (a tag at the end counts as audio, as mediainfo has it).
    uint64_t metadataBytes = Id3v2Size(source.file) + 4;
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator.get());
        if (block == nullptr)
            break;
        // Each block adds its four-byte header and its length.
        metadataBytes += 4 + static_cast<uint64_t>(block->length);
        // Only the first block of each kind is used; any later ones are counted but ignored.
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO && info == nullptr)
            info = block;
        else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && comments == nullptr)
            comments = block;
    } while (FLAC__metadata_iterator_next(iterator.get()));
    const uint64_t fileSize = source.file.Size();
    if (info != nullptr)
        ApplyStreamInfo(info->data.stream_info, fileSize > metadataBytes ? fileSize - metadataBytes : 0,
                        *records.media);
    if (comments != nullptr)
        ApplyComments(comments->data.vorbis_comment, records);
    return true;
}
