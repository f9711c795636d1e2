/*
 * Stores pointers to the records and the read context for the readers built on this base. It also
 * gives them progress reporting and a zero-filling byte read over the file they own.
 */
#include "media/AbstractProperties.h"

#include <algorithm>
#include <cstring>

CAbstractProperties::CAbstractProperties(const CAmPropertyRecords& records, const CAmReadContext& context)
    : m_pMedia(records.media), m_pTags(records.tags), m_pDocument(records.document),
      m_pVersion(records.version), m_pContext(&context) {}

CAbstractProperties::~CAbstractProperties() = default;

void CAbstractProperties::ReportReadProgress() {
    // A negative position is reported as 0.
    m_pContext->ReportProgress(static_cast<uint64_t>(std::max<int64_t>(m_file.Position(), 0)));
}

bool CAbstractProperties::ReadBytes(void* destination, uint32_t count) {
    std::memset(destination, 0, count);
    if (count == 0)
        return false;
    uint32_t delivered = count;
    m_file.Read(destination, delivered);
    return delivered > 0;
}
