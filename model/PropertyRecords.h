#pragma once

struct CMultimediaInfo;
struct CMusicTagInfo;
struct DocumentProperties;
struct CVersionInfo;

// The records a property reader fills for one file. A reader writes only the fields it reads; a record
// it has no pointer for is left alone.
struct CAmPropertyRecords {
    CMultimediaInfo* media = nullptr;
    CMusicTagInfo* tags = nullptr;
    DocumentProperties* document = nullptr;
    CVersionInfo* version = nullptr;
};
