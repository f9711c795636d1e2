/*
 * Provides the output kinds and the shared helpers for tests that save one small tree in each
 * kind. SaveEngine sets up a plain engine to save that tree, subfolders included, with the
 * attribute filters ignored, the size column on and the name column 40 wide. ListingText then
 * reads the saved result back: for XLSX, `unzip -tq` first tests the whole archive and `unzip -p`
 * extracts sheet1.xml; for every other kind it returns the file's bytes.
 */
#include "tests/listing/output_kind_helpers.h"

#include "tests/support/tool_helpers.h"
#include "tests/support/xlsx_test_helpers.h"

#include <QDir>

const OutputKind kKinds[5] = {
    {"text", OUTPUT_TEXT, false, ".txt"},  {"CSV", OUTPUT_CSV, false, ".csv"},
    {"HTML", OUTPUT_HTML, false, ".html"}, {"Explorer mode", OUTPUT_HTML, true, ".html"},
    {"XLSX", OUTPUT_XLSX, false, ".xlsx"},
};

QByteArray ListingText(const QString& path, const OutputKind& kind) {
    if (kind.type == OUTPUT_XLSX) {
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
        return RunTool(QStringLiteral("unzip"),
                       {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    }
    return ReadAllBytes(path);
}

QString MakeListedTree(const CTestFolder& folder) {
    const QString tree = folder.File(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/sub"));
    WriteAllBytes(tree + QStringLiteral("/alpha.dat"), "aaaa");
    WriteAllBytes(tree + QStringLiteral("/sub/beta.dat"), "bb");
    return tree;
}

std::unique_ptr<CTestEngine> SaveEngine(const QString& tree, const OutputKind& kind, bool autoWidths) {
    auto engine = MakePlainListingEngine();
    engine->m_settings.m_nRunMode = RUN_SAVE;
    engine->m_settings.m_selection.insert(tree, kSelectionWithSubfolders);
    ListingOptions& o = engine->m_settings.m_options;
    for (FilterOptions* f : {&o.m_fileFilter, &o.m_dirFilter})
        f->m_nArchive = f->m_nHidden = f->m_nReadOnly = f->m_nCompressed = f->m_nSystem = TRI_IGNORED;
    o.m_nOutputType = kind.type;
    o.m_bExplorerMode = kind.explorer ? 1 : 0;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_columnWidth[COL_NAME] = 40;
    o.m_bAutoColumnWidths = autoWidths ? 1 : 0;
    return engine;
}
