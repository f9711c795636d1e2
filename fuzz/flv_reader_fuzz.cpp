// FLV reader (tags and AMF0 metadata): parse the file into the records.
#include "FuzzInput.h"
#include "media/FlvProperties.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"
#include "model/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    const CAmReadContext context;
    ReadFlvProperties(FuzzInputFile(data, size), CAmPropertyRecords{&media, &tags, &document, &version},
                      context);
    return 0;
}
