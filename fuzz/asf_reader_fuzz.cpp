// ASF reader: the header objects of the file into the records.
#include "FuzzInput.h"
#include "media/AsfReader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    CAsfReader reader;
    // Opens the memfd path in the reader's own file, and a failed open ends this input.
    if (!reader.m_file.Open(FuzzInputFile(data, size)))
        return 0;
    // Set before ReadAsfHeader, so that the header objects it reads have records to fill.
    reader.m_records = CAmPropertyRecords{&media, &tags, &document, &version};
    reader.ReadAsfHeader();
    // Only the reader's file is closed; the memfd stays open for the next input.
    reader.m_file.Close();
    return 0;
}
