#pragma once

#include <cstdint>

class CMpegBitReader;
class CMpegHeadersSought;
struct CMultimediaInfo;

// The group-of-pictures time codes that give the length of a video elementary stream.
struct MpegGopTimes {
    uint64_t firstSeconds = 0;
    bool firstSeen = false;
    uint64_t lastSeconds = 0;
    uint8_t lastPictures = 0;
    bool lastSeen = false;
    // The temporal reference of the latest picture after the last time code.
    uint16_t picturesAfterLast = 0;
};

// The headers of an MPEG-1/2 video stream, read where a stream or a payload meets them: the sequence
// header (picture size, frame rate, bit rate) with its extension, the group-of-pictures header and the
// picture header.
class CMpegVideoHeaders {
public:
    CMpegVideoHeaders(CMpegBitReader& bits, CMultimediaInfo& media, CMpegHeadersSought& sought)
        : m_bits(bits), m_media(media), m_sought(sought) {}

    // A sequence header and what follows it up to the first picture header.
    bool ParseSequence();
    bool ParseGopHeader();
    bool SkipUserData();
    bool ParsePictureHeader();
    const MpegGopTimes& GopTimes() const { return m_gop; }

private:
    bool ParseSequenceHeader();
    bool ParseSequenceExtension();
    bool SkipExtensionsAndUserData();
    bool ParseGroupOfPictures();
    bool ReadTimeCode();

    CMpegBitReader& m_bits;
    CMultimediaInfo& m_media;
    CMpegHeadersSought& m_sought;
    MpegGopTimes m_gop;
};
