#pragma once

#include "model/PropertyRecords.h"
#include "model/ReadContext.h"
#include "platform/MorFile.h"

#include <QString>

#include <cstdint>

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
    uint32_t ReadHandler();
    void ReadTrackReferences(const Atom& tref);
    void ReadMediaInformation(const Atom& minf, uint32_t handler);
    void ReadSampleTable(const Atom& stbl, uint32_t handler);
    void ReadSampleDescriptions(const Atom& stsd, uint32_t handler);
    void ReadVisualSampleEntry(const Atom& entry);
    void ReadAudioSampleEntry(const Atom& entry);
    void ReadEsds(const Atom& esds, bool video);
    void ReadDac3(const Atom& dac3);
    void ReadDec3(const Atom& dec3);
    void ReadTimeToSample(const Atom& stts, uint32_t handler);
    void ReadSampleSizes(const Atom& stsz, uint32_t handler);
    void ReadUserData(const Atom& udta);
    void ReadMp4Meta(const Atom& meta);
    void ReadItemList(const Atom& ilst);
    void ReadItem(const Atom& item);
    bool ReadXtraEntry(uint64_t end);
    void CompleteBitRates();

    bool ReadFullBoxHeader(uint8_t& version, uint32_t& flags);
    bool ReadBytes(uint8_t* buffer, uint32_t count);
    // Skips forward to end; never moves back.
    bool SkipTo(uint64_t end);
    uint64_t Position() const;
    // A UTF-8 text of size bytes, cut at its first NUL; texts of 4096 bytes or more are skipped and empty.
    QString ReadUtf8Text(uint64_t size);

    CMorFile m_file;
    CAmPropertyRecords m_records;
    const CAmReadContext* m_pContext;
    uint64_t m_videoBytes = 0;
    uint64_t m_audioBytes = 0;
    uint32_t m_movieTimeScale = 0;
    uint64_t m_movieDuration = 0;
    uint32_t m_audioTrackId = 0;
    uint32_t m_videoTrackId = 0;
    uint32_t m_currentTrackId = 0;
    uint32_t m_hintReferenceTrackId = 0;
    uint32_t m_hintAverageBitRate = 0;
    int m_deferredMediaInfo = 0; // media information read again after a late handler
};

// Reads an MP4 or QuickTime file into the records; the walk's result.
bool ReadMp4Properties(const QString& path, const CAmPropertyRecords& records, const CAmReadContext& context);
