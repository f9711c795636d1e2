#pragma once

#include "model/PropertyRecords.h"
#include "model/ReadContext.h"
#include "platform/MorFile.h"

#include <QString>
#include <cstdint>

// The base of the media readers that parse one file into property records. It owns the reader of the
// file, points at the records to fill and knows the read context of the run for stop and progress.
class CAbstractProperties {
public:
    CAbstractProperties(const CAmPropertyRecords& records, const CAmReadContext& context);
    virtual ~CAbstractProperties();
    CAbstractProperties(const CAbstractProperties&) = delete;
    CAbstractProperties& operator=(const CAbstractProperties&) = delete;

    // Opens the file, parses it into the records and closes it; false when it cannot be opened or parsed.
    virtual bool ReadProperties(const QString& path) = 0;

protected:
    // Progress of the run with this file read up to the reader's position.
    void ReportReadProgress();
    // Zero-fills count bytes of destination, then delivers up to count bytes into it; true when at least
    // one byte was delivered (false for count 0).
    bool ReadBytes(void* destination, uint32_t count);

    CMorFile m_file;
    CMultimediaInfo* m_pMedia;
    CMusicTagInfo* m_pTags;
    DocumentProperties* m_pDocument;
    CVersionInfo* m_pVersion;
    const CAmReadContext* m_pContext;
};
