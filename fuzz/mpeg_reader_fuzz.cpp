// MPEG stream reader: detection, packs, PES and transport packets, video and audio headers.
#include "FuzzInput.h"
#include "media/MpegReader.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CAmReadContext context;
    CMultimediaInfo media;
    CMusicTagInfo tags;
    CMpegReader reader;
    reader.Read(FuzzInputFile(data, size), &media, &tags, context);
    return 0;
}
