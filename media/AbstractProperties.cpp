#include "media/AbstractProperties.h"

#include "engine/FileInfo.h"
#include "engine/ListingEngine.h"
#include "engine/ProgressReport.h"

#include <cstring>

CAbstractProperties::CAbstractProperties(CFileInfo& file, CAmListingEngine& engine)
    : m_pMedia(&file.m_media), m_pTags(&file.m_tags), m_pDocument(&file.m_document),
      m_pVersion(&file.m_version), m_pEngine(&engine) {}

CAbstractProperties::~CAbstractProperties() = default;

void CAbstractProperties::ReportReadProgress() {
    CAmListingEngine& e = *m_pEngine;
    const uint64_t position = static_cast<uint64_t>(std::max<int64_t>(m_file.Position(), 0));
    ReportProgress(e, e.m_strCurrentPath, e.m_nFilesDone, e.m_nFilesTotal, e.m_nFoldersDone,
                   e.m_nFoldersTotal, e.m_nBytesDone + position, e.m_nBytesTotal);
}

bool CAbstractProperties::ReadBytes(void* destination, uint32_t count) {
    std::memset(destination, 0, count);
    if (count == 0)
        return false;
    uint32_t delivered = count;
    m_file.Read(destination, delivered);
    return delivered > 0;
}
