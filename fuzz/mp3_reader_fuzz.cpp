// MP3 reader: frame search, Xing header, sampled frames and the ID3v1 and ID3v2 tags.
#include "FuzzInput.h"
#include "media/Mp3Reader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    ReadMp3Properties(FuzzInputFile(data, size), CAmPropertyRecords{&media, &tags, &document, &version});
    return 0;
}
