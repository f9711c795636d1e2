#pragma once

#include "platform/StagedFile.h"

// Stages listings under hidden names, as on a file system without O_TMPFILE, while it lives.
class CNamedStaging {
public:
    explicit CNamedStaging(bool named = true) : m_named(named) {
        CAmStagedFile::StageUnderNamesForTests(named);
    }
    ~CNamedStaging() { CAmStagedFile::StageUnderNamesForTests(false); }
    CNamedStaging(const CNamedStaging&) = delete;
    CNamedStaging& operator=(const CNamedStaging&) = delete;

    const char* What() const { return m_named ? "under a hidden name" : "without a name"; }

private:
    bool m_named;
};
