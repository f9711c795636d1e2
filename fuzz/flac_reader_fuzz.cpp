// FLAC reader: libFLAC's metadata chain over our descriptor, then the stream information and comments.
#include "FuzzInput.h"
#include "media/FlacReader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    ReadFlacProperties(FuzzInputFile(data, size), CAmPropertyRecords{&media, &tags, &document, &version});
    return 0;
}
