// Matroska reader: the EBML walk, tracks, codec data, blocks and their H.264 units.
#include "FuzzInput.h"
#include "media/MatroskaReader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"
#include "model/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CAmReadContext context;
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    CMKVProperties reader(CAmPropertyRecords{&media, &tags, &document, &version}, context);
    reader.ReadProperties(FuzzInputFile(data, size));
    return 0;
}
