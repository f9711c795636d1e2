#pragma once

#include "tests/support/writer_input.h"
#include "writers/html/ExplorerHtmlOutput.h"
#include "writers/html/HtmlOutput.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// The real HTML writer; its rows come from cells the test fills as the row builder would.
template <class Source = CWriterInput> class TestHtmlOutputOf : public CFedWriter<CAmHtmlOutput, Source> {
public:
    using CFedWriter<CAmHtmlOutput, Source>::CFedWriter;
    QString FileRowFor(int64_t recordId, uint32_t level, bool subfolder = false) {
        this->Take(subfolder ? CAmListingRow::SUBFOLDER : CAmListingRow::FILE);
        return CAmHtmlOutput::FileRowFor(recordId, level);
    }
    QString FolderRowFor(int64_t folderId, uint32_t level) {
        this->Take(CAmListingRow::FOLDER);
        return CAmHtmlOutput::FolderRowFor(folderId, level);
    }
};
using TestHtmlOutput = TestHtmlOutputOf<>;

// The Explorer-mode writer, fed the same way.
class ExplorerWriter : public CFedWriter<CExplorerHtmlOutput> {
public:
    using CFedWriter::CFedWriter;
    QString ExplorerFileRow(int64_t recordId, int64_t displayFolderId, bool subdirectory) {
        Take(subdirectory ? CAmListingRow::SUBFOLDER : CAmListingRow::FILE);
        return CExplorerHtmlOutput::ExplorerFileRow(recordId, displayFolderId, subdirectory);
    }
};

// One folder or file of a fixture tree, in listing order (a folder's row, then its files, then its
// subfolders).
struct TreeEntry {
    bool folder = false;
    QString path;   // full path, lossless text of the name bytes
    QString parent; // full path of the folder that holds it (for the top folder too)
    QString name;   // last component
    int64_t id = 0; // folder id, or the file's own id
    uint32_t level = 0;
    uint64_t size = 0;
};

// A tree of hostile names under root: markup and quote characters, URL delimiters, a backslash,
// runs of blanks, non-ASCII text and a name whose bytes are not UTF-8.
void MakeHostileTree(const QString& root);

// Walks a tree with readdir: folders in pre-order, each folder's files (by name bytes) after its row.
std::vector<TreeEntry> WalkTree(const QString& root);

// Reads written listings with Python's html.parser, one object per page: {"rows": [{"cls", "id", "cells":
// [texts], "href", "resolved"}...], "head": [column names], "title", "scripts", "styles", "crlf", "lone_lf"}.
// "resolved" is the hex of the local path an href leads to from the page's location ("" for an anchor).
QJsonArray ParseListingPages(const QStringList& htmlPaths);

// Hex of the bytes of a lossless file-name text.
QString PathHex(const QString& path);

// What headless Chromium made of a local page: the DOM after its scripts ran, and its log (console
// messages and script errors). finished is false when it did not end within 90 s.
struct ChromiumDump {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray dom;
    QString log;
};
ChromiumDump DumpDomWithChromium(const QString& chromium, const QString& page, const QString& profile);
// The same for a copy of the listing (probe.html beside it) with a probe script put before the end of its
// body; started is false when the listing has no body end.
ChromiumDump DumpDomWithProbe(const QString& chromium, const QString& listing, const char* probe,
                              const QString& folder);
