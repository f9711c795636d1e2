#pragma once

#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Every output type a save can write, for tests that run one listing through each.
struct OutputKind {
    const char* what;
    int type;
    bool explorer;
    const char* extension;
};

extern const OutputKind kKinds[5];

// What the listing says, as a tool nobody here wrote reads it: a workbook's sheet through unzip (after unzip
// checked the whole archive), any other listing as its bytes.
QByteArray ListingText(const QString& path, const OutputKind& kind);

// A small tree to list in folder (alpha.dat, sub/beta.dat); returns its path.
QString MakeListedTree(const CTestFolder& folder);

// An engine that saves the listing of tree (with its subfolders, every file shown, the size column on) as
// kind, with or without the measuring pass of automatic column widths.
std::unique_ptr<CTestEngine> SaveEngine(const QString& tree, const OutputKind& kind, bool autoWidths = false);
