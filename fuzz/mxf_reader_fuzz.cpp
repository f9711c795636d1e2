// MXF reader: walk the packets and compose the results into the records.
#include "FuzzInput.h"
#include "media/MxfProperties.h"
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
    CMxfProperties reader(CAmPropertyRecords{&media, &tags, &document, &version}, context);
    reader.ReadProperties(FuzzInputFile(data, size));
    return 0;
}
