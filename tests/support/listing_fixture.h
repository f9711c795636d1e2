#pragma once

#include "engine/run/ListingEngine.h"
#include "tests/support/writer_helpers.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// An engine with a plain listing's options: Name, folder and file rows, names sorted, ISO dates, UTF-8,
// columns in catalog order and alignment, TZ=UTC; an empty listing database.
std::unique_ptr<CTestEngine> MakePlainListingEngine();
// The options of the reviewed tree listing (tests/data/writers/tree_auto_widths.txt).
void UseReviewedTreeOptions(ListingOptions& o);

struct FolderSpec {
    const char* path;                                   // below the fixture's root; "" for the root itself
    std::vector<std::pair<const char*, int64_t>> files; // name, size
};

// A listing database filled the way a scan fills it, post-processed as a run does, and written
// through the real output phase. Options start from a plain listing: Name, folder and file rows,
// names sorted, ISO dates, UTF-8, TZ=UTC.
class ListingFixture {
public:
    explicit ListingFixture(const QString& root);

    // Folders and files as given (sizes as given, fixed times).
    void Fill(const std::vector<FolderSpec>& folders);
    // The folders and files found on disk below the root, with their sizes and last-write times.
    void FillFromDisk();

    // One output pass into path, as the output phase runs it (twice with "Auto column widths");
    // the listing's text (after a UTF-8 byte-order mark, CR LF as LF).
    QString Write(const QString& path);

    std::unique_ptr<CTestEngine> engine;

private:
    struct Folder {
        QString path;
        std::vector<std::pair<QString, int64_t>> files;
        std::vector<FileTime> times;
        FileTime time = 0;
    };
    void Store(const std::vector<Folder>& folders);
    QString m_root;
};
