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

// Replaces files without RENAME_EXCHANGE, as on a file system that cannot swap, while it lives.
class CWithoutExchange {
public:
    explicit CWithoutExchange(bool without = true) : m_without(without) {
        CAmStagedFile::ReplaceWithoutExchangeForTests(without);
    }
    ~CWithoutExchange() { CAmStagedFile::ReplaceWithoutExchangeForTests(false); }
    CWithoutExchange(const CWithoutExchange&) = delete;
    CWithoutExchange& operator=(const CWithoutExchange&) = delete;

    const char* What() const { return m_without ? "moved aside and linked" : "swapped"; }

private:
    bool m_without;
};
