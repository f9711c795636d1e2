#pragma once

#include "engine/db/DirInfo.h"

#include <QString>

#include <map>

class CAmListingDb;

// The folder records of the archive being listed, by path, while its entries are added: each folder is
// looked up or made once instead of once per entry, and the records the entries changed are written
// back together at the end.
class CAmArchiveFolders {
public:
    explicit CAmArchiveFolders(CAmListingDb& db) : m_db(db) {}

    // True when the folder has a record here or a row in the database.
    bool IsListed(const QString& path);
    // The record of a listed folder, loaded the first time; marked to be written back.
    CDirInfo& Record(const QString& path);
    // Notes a folder whose row was just made and stored, so that it is not looked up again.
    void Remember(const QString& path);
    // Writes back every record handed out by Record(); false when a write failed.
    bool StoreChanged();

private:
    struct Entry {
        CDirInfo record;
        bool loaded = false;
        bool changed = false;
    };

    CAmListingDb& m_db;
    std::map<QString, Entry> m_entries;
};
