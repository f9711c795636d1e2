/*
 * Writes the tree made by MakeHostileTree as HTML under seven option sets and checks each page's
 * structure from its parsed form. OptionSets builds the sets from defaults, and the fixture's
 * Engine turns one set into listing options and summary counters. The test writes every page first
 * and parses them all in one call. It then checks encoding marks, line ends, charset, scripts,
 * styles and title, the head, foot and body rows, link targets, tree classes, row alternation and
 * the in-page anchors of subfolder rows. Engines are kept until the checks so their summary text
 * and depth can be compared.
 */
#include "tests/support/html_listing_helpers.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"

#include "engine/rows/ListingSummary.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Options for one page, named by its label in the failure trace. encoding is 0 for ANSI, 1 for
// UTF-8 and 2 for UTF-16, as the labels and the BOM table use it; pathMode is passed through as
// the path display mode.
struct OptionSet {
    const char* label;
    int encoding = 1;
    int pathMode = 0;
    bool pathSeparate = true;
    bool splitPath = false;
    bool endPathWithSeparator = false;
    bool linksToFiles = false;
    bool linksToDirs = false;
    bool filePrefix = false;
    bool linksInside = false;
    bool tree = false;
    bool lockHeader = false;
    bool externalCss = false;
    bool columnNames = true;
    int summary = -1; // -1 none, 0 top, 1 bottom
    bool programInfo = false;
    const char* title = "";
};

// Starts from the defaults, so each set only lists what it changes.
OptionSet Set(const char* label) {
    OptionSet s;
    s.label = label;
    return s;
}

std::vector<OptionSet> OptionSets() {
    std::vector<OptionSet> sets;
    OptionSet s = Set("plain UTF-8");
    sets.push_back(s);
    // Reassigning s from Set drops the previous set's changes.
    s = Set("links with file:// and folder links, UTF-16");
    // The comma operator chains the assignments in one statement.
    s.encoding = 2, s.linksToFiles = s.linksToDirs = s.filePrefix = true;
    sets.push_back(s);
    s = Set("links without file://, path merged into the name, ANSI");
    s.encoding = 0, s.linksToFiles = s.linksToDirs = true, s.pathSeparate = false;
    sets.push_back(s);
    s = Set("relative links from the top folder, path ending in a separator");
    s.pathMode = 2, s.linksToFiles = true, s.endPathWithSeparator = true;
    sets.push_back(s);
    s = Set("split path, tree, anchors to subfolder rows, summary at the bottom");
    s.splitPath = true, s.tree = true, s.linksInside = s.linksToDirs = s.linksToFiles = true, s.summary = 1;
    sets.push_back(s);
    s = Set("locked header, style sheet, title, program information, summary at the top");
    // The title holds each HTML special character, and the checks below expect it back unchanged
    // after parsing.
    s.lockHeader = s.externalCss = s.programInfo = true, s.summary = 0, s.title = "My <T&\"'> listing";
    sets.push_back(s);
    s = Set("no column names");
    s.columnNames = false;
    sets.push_back(s);
    return sets;
}

bool NameMatches(const QString& cell, const QString& name) {
    return cell == name || cell.endsWith(QLatin1Char('/') + name);
}

class HtmlListing : public ::testing::Test {
protected:
    // Runs before each test. The tree is made and walked before any listing exists, so the
    // listings are not among the entries.
    void SetUp() override {
        m_root = m_folder.File(QStringLiteral("top"));
        ASSERT_TRUE(QDir().mkpath(m_root));
        MakeHostileTree(m_root);
        m_entries = WalkTree(m_root);
        Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    }

    // Every set shares the path, extension and size columns; the remaining options come from the
    // set.
    std::unique_ptr<CTestEngine> Engine(const OptionSet& s) {
        auto engine = MakeEngine({COL_PATH, COL_EXTENSION, COL_SIZE});
        ListingOptions& o = engine->m_settings.m_options;
        o.m_nEncoding = s.encoding;
        o.m_nPathDisplay = s.pathMode;
        o.m_bPathSeparateColumn = s.pathSeparate;
        o.m_bSplitPath = s.splitPath;
        o.m_bEndPathWithSeparator = s.endPathWithSeparator;
        o.m_bLinksToFiles = s.linksToFiles;
        o.m_bLinksToDirs = s.linksToDirs;
        o.m_bFilePrefixInLinks = s.filePrefix;
        o.m_bLinksInsideListing = s.linksInside;
        o.m_bDrawDirsTree = s.tree;
        o.m_bLockTableHeader = s.lockHeader;
        o.m_bExternalCss = s.externalCss;
        o.m_strExternalCssPath = QStringLiteral("td { color: #123456; }");
        o.m_bColumnNamesInHeader = s.columnNames;
        // summary -1 turns the summary off, 0 shows it on top (position 0) and 1 at the bottom
        // (position 1).
        o.m_bDisplaySummary = s.summary >= 0;
        o.m_nSummaryPosition = s.summary > 0 ? 1 : 0;
        o.m_bProgramInfoInHeader = s.programInfo;
        o.m_strTitle = QString::fromUtf8(s.title);
        o.m_htmlStyles[HTML_ODD_ROW].m_clrBackground = 0x00F0F0F0;
        engine->m_row.m_nDisplayedLevels = 2;
        engine->m_settings.m_nRunMode = RUN_SAVE;
        // Summary for 4 folders, 9 files and 1234 bytes; the title and foot checks look for its
        // line.
        BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 4, 9,
                     1234);
        return engine;
    }

    CTestFolder m_folder;
    QString m_root;
    std::vector<TreeEntry> m_entries;
};

TEST_F(HtmlListing, OptionSetsGivePagesThatListEveryEntryOnce) {
    const std::vector<OptionSet> sets = OptionSets();
    // Engines outlive the write loop because the checks read their counters.
    std::vector<std::unique_ptr<CTestEngine>> engines;
    QStringList outputs;
    for (size_t i = 0; i < sets.size(); ++i) {
        const OptionSet& s = sets[i];
        engines.push_back(Engine(s));
        // The relative links of the top-folder mode start where the listing lies.
        const QString output =
            QStringLiteral("%1/listing%2.html").arg(s.pathMode == 2 ? m_root : m_folder.Path()).arg(i);
        // Written before it is listed: the walk was made without it.
        WriteHtmlListing(*engines.back(), m_entries, m_root, output, s.linksInside);
        outputs << output;
    }
    // All pages go to the parser at once, and the result keeps their order.
    const QJsonArray pages = ParseListingPages(outputs);
    ASSERT_EQ(pages.size(), outputs.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        const OptionSet& s = sets[i];
        SCOPED_TRACE(s.label);
        const auto& engine = engines[i];
        const QJsonObject page = pages[static_cast<qsizetype>(i)].toObject();

        EXPECT_TRUE(page[QStringLiteral("unexpected")].toArray().isEmpty())
            << QJsonDocument(page[QStringLiteral("unexpected")].toArray()).toJson().toStdString();
        // Indexed by encoding: UTF-8 pages start with EF BB BF and UTF-16 pages with FF FE. ANSI
        // pages are not checked for a mark.
        static const char* const boms[] = {"", "efbbbf", "fffe"};
        if (s.encoding > 0) {
            EXPECT_EQ(page[QStringLiteral("bom")].toString(), QLatin1String(boms[s.encoding]));
        }
        // There must be as many CR LF pairs as line feeds, so every line ends in CR LF.
        EXPECT_EQ(page[QStringLiteral("crlf")].toInt(), page[QStringLiteral("lf")].toInt());
        // ANSI pages declare UTF-8 as well.
        static const char* const charsets[] = {"UTF-8", "UTF-8", "UTF-16"};
        EXPECT_EQ(page[QStringLiteral("charset")].toString(), QLatin1String(charsets[s.encoding]));
        // Scripts appear only with a locked header.
        EXPECT_EQ(page[QStringLiteral("scripts")].toInt() > 0, s.lockHeader);
        // The external style sheet adds one style to the one every page has.
        EXPECT_EQ(page[QStringLiteral("styles")].toInt(), s.externalCss ? 2 : 1);
        // Without a title the page falls back to the program name and version.
        EXPECT_EQ(page[QStringLiteral("title")].toString(),
                  *s.title ? QString::fromUtf8(s.title) : QStringLiteral("Ambrelon v" AM_VERSION " listing"));

        // Path cells come before the name: none with the path merged, one when separate, one per
        // display depth when split. The name and one further cell follow. A separate, unsplit path
        // thus puts the name at 1 in 3 columns, and a merged path puts it at 0 in 2 columns.
        const int pathParts = s.pathSeparate ? (s.splitPath ? engine->m_counters.m_nMaxDisplayDepth : 1) : 0;
        const int nameCell = pathParts;
        const int columns = pathParts + 2;

        QJsonArray body, head, foot;
        for (const QJsonValue& v : page[QStringLiteral("rows")].toArray()) {
            const QJsonObject row = v.toObject();
            const QString section = row[QStringLiteral("section")].toString();
            (section == QLatin1String("body")    ? body
             : section == QLatin1String("thead") ? head
                                                 : foot)
                .append(row);
        }

        // Head: the title row spans every column; the column names row names the path levels.
        const bool titleRow = *s.title || s.programInfo || s.summary == 0;
        // A title row exists when there is a title, program information or a top summary. The
        // column names row comes last in the head.
        ASSERT_EQ(head.size(), (titleRow ? 1 : 0) + (s.columnNames ? 1 : 0));
        if (titleRow) {
            const QJsonObject t = head[0].toObject();
            // The title cell spans every column.
            EXPECT_EQ(
                t[QStringLiteral("cellattrs")].toArray()[0].toObject()[QStringLiteral("colspan")].toString(),
                QString::number(columns));
            const QString text = t[QStringLiteral("cells")].toArray()[0].toString();
            if (*s.title) {
                EXPECT_TRUE(text.contains(QString::fromUtf8(s.title)));
            }
            if (s.summary == 0) {
                EXPECT_TRUE(text.contains(engine->m_counters.m_strSummary[SUMMARY_LINE]));
            }
            if (s.programInfo) {
                EXPECT_TRUE(text.contains(QLatin1String("Generated on")));
            }
        }
        if (s.columnNames) {
            const QJsonArray names = head[head.size() - 1].toObject()[QStringLiteral("cells")].toArray();
            ASSERT_EQ(names.size(), columns);
            if (s.splitPath) {
                EXPECT_EQ(names[1].toString(), QStringLiteral("Path1"));
            }
            EXPECT_EQ(names[nameCell].toString(), QStringLiteral("Name"));
        }
        // The foot holds only the bottom summary line, compared after trimming.
        EXPECT_EQ(foot.size(), s.summary == 1 ? 1 : 0);
        if (s.summary == 1) {
            EXPECT_EQ(foot[0].toObject()[QStringLiteral("cells")].toArray()[0].toString().trimmed(),
                      engine->m_counters.m_strSummary[SUMMARY_LINE]);
        }

        // Body: every folder and file once, each with its link.
        qsizetype subdirRows = 0;
        // With links inside the listing, each folder below the top gets one extra body row that
        // points at its folder row.
        for (const TreeEntry& e : m_entries) {
            if (e.folder && e.level > 0 && s.linksInside)
                ++subdirRows;
        }
        ASSERT_EQ(body.size(), static_cast<qsizetype>(m_entries.size()) + subdirRows);
        // Maps each folder's shown name to its row id for the anchor check at the end.
        QHash<QString, QString> folderIdsByName;
        for (const QJsonValue& v : body) {
            const QJsonObject row = v.toObject();
            if (row[QStringLiteral("cls")].toString() == QLatin1String("d"))
                folderIdsByName.insert(row[QStringLiteral("cells")].toArray()[nameCell].toString(),
                                       row[QStringLiteral("id")].toString());
        }
        for (const TreeEntry& e : m_entries) {
            const QString shown = ShowUndecodableBytes(e.name);
            int found = 0;
            for (const QJsonValue& v : body) {
                const QJsonObject row = v.toObject();
                const QString cls = row[QStringLiteral("cls")].toString();
                const QJsonArray cells = row[QStringLiteral("cells")].toArray();
                ASSERT_EQ(cells.size(), columns);
                const bool folderRow = cls == QLatin1String("d");
                // The extra subfolder row is not a folder row, and its href starts with #. It is
                // skipped here and left to the anchor check.
                const bool subdirRow =
                    !folderRow && row[QStringLiteral("href")].toString().startsWith(QLatin1Char('#'));
                if (folderRow != e.folder || subdirRow || !NameMatches(cells[nameCell].toString(), shown))
                    continue;
                ++found;
                const QString cellClass = row[QStringLiteral("cellattrs")]
                                              .toArray()[nameCell]
                                              .toObject()[QStringLiteral("class")]
                                              .toString();
                // With the tree drawn, the name cell class is d or f plus the level; without the
                // tree there is no class.
                EXPECT_EQ(cellClass,
                          s.tree ? QStringLiteral("%1%2").arg(e.folder ? 'd' : 'f').arg(e.level) : QString());
                // Unlinked rows have no href. Link targets are compared for files, but for folders
                // only in path mode 0.
                const bool linked = e.folder ? s.linksToDirs : s.linksToFiles;
                if (!linked) {
                    EXPECT_TRUE(row[QStringLiteral("href")].isNull()) << shown.toStdString();
                } else if (!e.folder || s.pathMode == 0) {
                    EXPECT_EQ(row[QStringLiteral("resolved")].toString(), PathHex(e.path))
                        << shown.toStdString();
                }
            }
            EXPECT_EQ(found, 1) << shown.toStdString();
        }

        // File rows alternate from each folder row on; subfolder entries point at their folder's row.
        QString previous = QStringLiteral("d");
        for (const QJsonValue& v : body) {
            const QJsonObject row = v.toObject();
            const QString cls = row[QStringLiteral("cls")].toString();
            if (cls != QLatin1String("d")) {
                // Non-folder rows alternate between no class and e, restarting at each folder row:
                // d, none, e, none, d, none. The extra subfolder rows take part in the
                // alternation.
                EXPECT_EQ(cls, previous == QLatin1String("") ? QStringLiteral("e") : QString());
            }
            previous = cls;
            const QString href = row[QStringLiteral("href")].toString();
            // An #id link must name the id of the folder row with the same shown name.
            if (href.startsWith(QLatin1Char('#'))) {
                const QString name = row[QStringLiteral("cells")].toArray()[nameCell].toString();
                ASSERT_TRUE(folderIdsByName.contains(name)) << name.toStdString();
                EXPECT_EQ(href.mid(1), folderIdsByName.value(name));
            }
        }
    }
}

} // namespace
