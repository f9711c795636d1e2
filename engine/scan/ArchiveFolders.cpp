/*
 * Caches folder records by path for one archive. IsListed checks the map, then the database.
 * Record loads a record once and marks it changed. StoreChanged writes the marked records and
 * clears the marks.
 */
#include "engine/scan/ArchiveFolders.h"

#include "engine/db/ListingDb.h"

bool CAmArchiveFolders::IsListed(const QString& path) {
    if (m_entries.count(path) != 0)
        return true;
    if (!m_db.IsFolderListed(path))
        return false;
    m_entries.try_emplace(path);
    return true;
}

CDirInfo& CAmArchiveFolders::Record(const QString& path) {
    Entry& entry = m_entries[path];
    if (!entry.loaded) {
        entry.record = CDirInfo::LoadByPath(path, &m_db);
        entry.loaded = true;
    }
    entry.changed = true;
    return entry.record;
}

void CAmArchiveFolders::Remember(const QString& path) {
    m_entries.try_emplace(path);
}

bool CAmArchiveFolders::StoreChanged() {
    bool ok = true;
    for (auto& [path, entry] : m_entries) {
        // A failed Store leaves ok false but does not stop the remaining writes.
        if (entry.changed)
            ok = entry.record.Store() && ok;
        entry.changed = false;
    }
    return ok;
}
