#pragma once

#include "model/DocumentProperties.h"
#include "model/ExtensionClass.h"
#include "model/ListingOptions.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/PropertyRecords.h"
#include "model/ReadContext.h"
#include "model/VersionInfo.h"

#include <QString>

// The four records a media reader fills, empty.
struct MediaRecords {
    CMultimediaInfo media;
    CMusicTagInfo tags;
    DocumentProperties document;
    CVersionInfo version;
    CAmPropertyRecords Pointers() { return CAmPropertyRecords{&media, &tags, &document, &version}; }
};

// A read context of a listing with every extension class known and "Use MediaInfo" as given.
class MediaReadContext {
public:
    explicit MediaReadContext(bool useMediaInfo = false);
    const CAmReadContext& Context() const { return m_context; }

private:
    ListingOptions m_options;
    ExtensionTable m_extensions;
    CAmReadContext m_context;
};

// Loads the codec tables shipped in resources/ into the globals (once).
void LoadShippedCodecTables();

// The records of a file read through the media dispatch.
MediaRecords ReadThroughDispatch(const QString& path, bool useMediaInfo = false);
