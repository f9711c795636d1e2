#pragma once

#include "media/mpeg/MpegBitReader.h"
#include "media/mpeg/MpegFrameTally.h"
#include "media/mpeg/MpegHeadersSought.h"
#include "media/mpeg/MpegPayloadHeaders.h"
#include "media/mpeg/MpegTimeStamps.h"

struct CMultimediaInfo;

// One file's reading, shared by the layers of the stream: the bits, the record filled, the headers sought
// and the time stamps and the frames after them kept. A large file is read from its start until the headers
// sought are known, then in its tail for the last time stamps.
struct CMpegScan {
    CMpegScan(const CAmReadContext& context, CMultimediaInfo& record);
    CMpegScan(const CMpegScan&) = delete;
    CMpegScan& operator=(const CMpegScan&) = delete;

    // Whether reading goes on from where it is: in the tail, in a file smaller than the tail, or while
    // headers are sought.
    bool HeadersPending() const;
    // Jumps to the tail of the file; false when that fails.
    bool EnterTail();

    CMpegBitReader bits;
    CMultimediaInfo& media;
    CMpegHeadersSought sought;
    CMpegTimeStamps stamps;
    CMpegFrameTally frames;
    CMpegPayloadHeaders headers;
    bool tail = false;
};
