/*
 * Drives the HTML writer as a listing pass would. It sets the deepest displayed folder depth,
 * clears the cell texts and opens the writer. Then, for each entry in the given order, it fills
 * the cells with SetText and writes a file or folder row. Finally it ends the listing and closes
 * the file. Entries are used in their given order and never sorted.
 */
#include "tests/support/html_listing_helpers.h"

#include "engine/rows/CellFormatting.h"

#include <gtest/gtest.h>

#include <algorithm>

void WriteHtmlListing(CTestEngine& engine, const std::vector<TreeEntry>& entries, const QString& root,
                      const QString& outputPath, bool subdirEntries) {
    const ListingOptions& o = engine.m_settings.m_options;
    const int mode = o.m_nPathDisplay;
    const qsizetype top = root.size();
    auto display = [&](const QString& path) { return DisplayPath(mode, static_cast<int>(top), path, false); };
    // Levels of the deepest displayed folder path.
    int depth = 0;
    for (const TreeEntry& e : entries) {
        if (e.folder)
            depth = std::max(depth, static_cast<int>(display(e.path).count(QLatin1Char('/'))));
    }
    engine.m_counters.m_nMaxDisplayDepth = depth;
    ResetCellTexts(engine);

    TestHtmlOutputOf<CTestEngine> writer(engine);
    ASSERT_TRUE(writer.Open(outputPath, false));
    writer.BeginListing();
    auto fillPath = [&](const QString& parent) {
        QString shown = display(parent);
        if (o.m_bEndPathWithSeparator && !shown.isEmpty() && !shown.endsWith(QLatin1Char('/')))
            shown += QLatin1Char('/');
        SetText(engine, COL_PATH, shown);
    };
    auto fileRow = [&](const TreeEntry& e, bool subdir) {
        NewRow(engine);
        fillPath(e.parent);
        // Subdirectory rows keep their whole name; files split at the last dot, so "a.tar.gz"
        // gives "a.tar" and "gz", "README" gives no extension, and ".bashrc" gives an empty name
        // with extension "bashrc".
        const qsizetype dot = subdir ? -1 : e.name.lastIndexOf(QLatin1Char('.'));
        SetText(engine, COL_NAME, dot < 0 ? e.name : e.name.left(dot));
        SetText(engine, COL_EXTENSION, dot < 0 ? QString() : e.name.mid(dot + 1));
        SetText(engine, COL_SIZE, subdir ? QString() : QString::number(e.size));
        writer.Write(writer.FileRowFor(e.id, e.level, subdir));
    };
    for (const TreeEntry& e : entries) {
        if (!e.folder) {
            fileRow(e, false);
            continue;
        }
        NewRow(engine);
        // With the path column on, a folder row shows its parent path and its own name; otherwise
        // its whole displayed path goes into the name column.
        if (o.m_columnOn[COL_PATH]) {
            fillPath(e.parent);
            SetText(engine, COL_NAME, e.name);
        } else {
            SetText(engine, COL_NAME, display(e.path));
        }
        writer.Write(writer.FolderRowFor(e.id, e.level));
        if (subdirEntries) {
            // Each folder scans all entries, so its subfolder rows follow its own row in entries
            // order, at a cost quadratic in the entry count.
            for (const TreeEntry& child : entries) {
                if (child.folder && child.parent == e.path)
                    fileRow(child, true);
            }
        }
    }
    writer.EndListing();
    EXPECT_TRUE(writer.Close()) << writer.ErrorText().toStdString();
}
