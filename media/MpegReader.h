#pragma once

#include <QString>

struct CMultimediaInfo;
struct CMusicTagInfo;
class CAmReadContext;

// Reader of MPEG-1/2 program streams, MPEG-2 transport streams (188-byte packets) and MPEG video
// elementary streams: tells them apart and hands the file to the reader of its layer (media/mpeg/). Reads
// the beginning of the file until the headers of the announced streams are known, then the last 512 KiB
// for the final time stamps. One object per file.
class CMpegReader {
public:
    CMpegReader() = default;
    CMpegReader(const CMpegReader&) = delete;
    CMpegReader& operator=(const CMpegReader&) = delete;

    // Fills media from the file at path; the result of the parse, false when the file cannot be opened.
    // The tag record is accepted and left alone.
    bool Read(const QString& path, CMultimediaInfo* media, CMusicTagInfo* tags,
              const CAmReadContext& context);
};
