#pragma once

#include "media/Mp4DecoderConfig.h"
#include "media/Mp4SampleBytes.h"
#include "media/Mp4SampleStarts.h"
#include "media/Mp4TrackTiming.h"
#include "model/PropertyRecords.h"
#include "model/ReadContext.h"
#include "platform/MorFile.h"

#include <QString>

#include <cstdint>
#include <vector>

// Walks the atoms of an MP4 or QuickTime file: movie and track headers, sample descriptions and tables,
// codec configurations and the user data with its item lists.
class CMp4Reader {
public:
    CMp4Reader(const CAmPropertyRecords& records, const CAmReadContext& context);
    CMp4Reader(const CMp4Reader&) = delete;
    CMp4Reader& operator=(const CMp4Reader&) = delete;

    // Opens the file, walks it and closes it; true when the walk reached the end of the file.
    bool Read(const QString& path);

private:
    struct Atom {
        uint64_t start = 0;
        uint64_t end = 0;
        uint32_t type = 0; // the four characters, first in the high byte
    };
    // What one track says of its stream's timing, size and rate.
    struct Track {
        uint32_t handler = 0;
        uint64_t headerDuration = 0; // tkhd, in movie ticks
        uint32_t mediaTimeScale = 0; // mdhd
        CMp4SampleTiming timing;     // stts
        CMp4SampleBytes sizes;       // stsz
        uint64_t editDuration = 0;   // elst: the edits that show media, in movie ticks
        uint64_t editMediaTime = 0;  // elst: where the first edit that shows media starts
        int32_t statedRate = 0;      // kbit/s, as its codec configuration states it
        uint8_t objectType = 0;      // of an esds (what an mp4a entry holds), or MPEG-1 audio for .mp3
        CMp4SampleStarts starts;     // stsc, stsz, stco or co64: where the first samples start
    };

    bool ReadMp4AtomHeader(Atom& atom);
    // Hands each child atom of parent to visit, with the file at the child's body, and moves past it.
    // A visit may return false to end the walk. False when the walk ended before the parent's end: a child
    // header or a move failed, a visit ended it, or the run is stopping.
    template <typename Visit> bool WalkChildren(const Atom& parent, Visit&& visit);
    bool WalkMp4Atoms();
    bool ReadMovie(const Atom& moov);
    void ReadMovieHeader(const Atom& atom);
    void ReadTrack(const Atom& trak);
    void ReadTrackHeader();
    void ReadMedia(const Atom& mdia);
    void ReadMediaHeader();
    uint32_t ReadHandler();
    void ReadTrackReferences(const Atom& tref);
    void ReadEditList(const Atom& edts);
    void ReadMediaInformation(const Atom& minf, uint32_t handler);
    void ReadSampleTable(const Atom& stbl, uint32_t handler);
    void ReadSampleDescriptions(const Atom& stsd, uint32_t handler);
    void ReadVisualSampleEntry(const Atom& entry);
    void ReadAudioSampleEntry(const Atom& entry);
    // The codec configuration boxes of an audio sample entry, and those of a QuickTime "wave" box in it
    // (one level deep).
    void ReadAudioConfigurations(const Atom& parent);
    void ReadEsds(const Atom& esds, bool video);
    // Rate, channels, bits and a stated bit rate of the audio stream, where the configuration gives them.
    void ApplyAudioConfig(const Mp4AudioConfig& config);
    void ReadTimeToSample(const Atom& stts);
    void ReadSampleSizes(const Atom& stsz);
    void ReadSampleToChunk(const Atom& stsc);
    void ReadChunkOffsets(bool wide);
    void ReadUserData(const Atom& udta);
    void ReadMp4Meta(const Atom& meta);
    void ReadItemList(const Atom& ilst);
    void ReadItem(const Atom& item);
    bool ReadXtraEntry(uint64_t end);
    // The movie's length and the video track's frames from the tracks, once all are read.
    void CompleteTimes();
    void CompleteBitRates();
    // MPEG audio in an mp4a sample entry: its name by the version and layer of its first frame header, and
    // the rate and channels that header states (a sample entry may say two channels for one).
    void ReadMpegAudioHeader();
    uint64_t LengthMs(const Track& track) const;

    bool ReadFullBoxHeader(uint8_t& version, uint32_t& flags);
    // A full box's version and the head that follows it: size0 bytes in version 0, size1 in version 1.
    bool ReadVersionedHead(uint8_t* head, uint32_t size0, uint32_t size1, uint8_t& version);
    bool ReadBytes(uint8_t* buffer, uint32_t count);
    // The body of an atom from the current position to its end, when it is no larger than limit.
    bool ReadBody(const Atom& atom, std::vector<uint8_t>& body, uint64_t limit);
    // Skips forward to end; never moves back.
    bool SkipTo(uint64_t end);
    uint64_t Position() const;
    // A UTF-8 text of size bytes, cut at its first NUL; texts of 4096 bytes or more are skipped and empty.
    QString ReadUtf8Text(uint64_t size);

    CMorFile m_file;
    CAmPropertyRecords m_records;
    const CAmReadContext* m_pContext;
    Track m_track; // the track being read
    Track m_video; // the last video track
    Track m_audio; // the last audio track
    // The header durations and sample lengths of the video and audio tracks, for the movie's length.
    std::vector<Mp4TrackTimes> m_trackTimes;
    uint32_t m_movieTimeScale = 0;
    uint32_t m_audioTrackId = 0;
    uint32_t m_videoTrackId = 0;
    uint32_t m_currentTrackId = 0;
    uint32_t m_hintReferenceTrackId = 0;
    uint32_t m_hintAverageBitRate = 0;
    int m_deferredMediaInfo = 0; // media information read again after a late handler
};

// Reads an MP4 or QuickTime file into the records; the walk's result.
bool ReadMp4Properties(const QString& path, const CAmPropertyRecords& records, const CAmReadContext& context);
