/*
 * Tests the explorer-mode page writer, which reads Template.html from the program folder's
 * ExplorerMode folder. They check that the writer rejects a template missing any placeholder, and
 * how it splits the page at the template's own <%FILES%> into header and footer. They also cover
 * the header and summary heights it derives from options and screen dpi, and a CMake script that
 * refuses unfit page assets. Each test points the engine's m_strProgramFolder at a temporary
 * folder before it constructs ExplorerWriter.
 */
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"

#include "model/Globals.h"
#include "tests/support/html_page_helpers.h"
#include "writers/html/ExplorerHtmlOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Minimal template that holds each placeholder once. The text after "<%FILES%>\n" is what
// GetFooter should return.
const QString kTemplate =
    QStringLiteral("<html><head><%HEAD%><%STYLES%><%USERSTYLES%><%SCRIPTS%></head>\n"
                   "<body><%HEADER%><ul><%TREE%></ul><table><%TABLEHEADERROW%></table>\n"
                   "<%FOOTER%><script>var a = '<%FOLDERICON%>', b = '<%FILEICON%>';\n"
                   "var files = {\n<%FILES%>\n};</script></body></html>\n");

// A program folder whose ExplorerMode folder holds only the given template (none when null).
QString ProgramFolderWith(const CTestFolder& folder, const QString* templateText) {
    // The program folder lives inside the test folder, so it goes away with it.
    const QString program = folder.File(QStringLiteral("program"));
    // mkpath also succeeds when the folder already exists, so the helper can be called again on
    // one test folder.
    EXPECT_TRUE(QDir().mkpath(program + QStringLiteral("/ExplorerMode")));
    // With a null template no Template.html is written, which gives the case of a missing
    // template.
    if (templateText)
        WriteAllBytes(program + QStringLiteral("/ExplorerMode/Template.html"), templateText->toUtf8());
    return program;
}

// Removes one placeholder at a time and expects GetHeader to throw "Invalid template!". A missing
// template file must throw too, though its message is not checked.
TEST(ExplorerTemplate, EveryPlaceholderIsRequired) {
    auto engine = MakeInput({});
    for (const QString& placeholder : CExplorerHtmlOutput::PlaceholderNames()) {
        // A fresh folder per placeholder keeps each written template apart from the previous one.
        CTestFolder folder;
        QString text = kTemplate;
        // remove drops every occurrence, so the placeholder is really absent even if the template
        // repeated it.
        text.remove(placeholder);
        engine->m_strProgramFolder = ProgramFolderWith(folder, &text);
        ExplorerWriter writer(*engine);
        try {
            writer.GetHeader();
            ADD_FAILURE() << "no exception without " << placeholder.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid template!");
        }
    }
    // Second part: no template file at all.
    CTestFolder folder;
    engine->m_strProgramFolder = ProgramFolderWith(folder, nullptr);
    ExplorerWriter writer(*engine);
    EXPECT_THROW(writer.GetHeader(), std::runtime_error);
    // The listing's start lets the exception through, unlike the other writers.
    EXPECT_THROW(writer.BeginListing(), std::runtime_error);
}

// Without scripts and style sheets beside the template the page still comes, without them; the
// template is cut at its own "<%FILES%>" and the line feed after it.
TEST(ExplorerTemplate, WorksWithoutTheFolderFiles) {
    // The title holds "<%FILES%>" to show that the cut is made at the template's marker, not at
    // one from user text. The title arrives escaped as &lt;%FILES%&gt;.
    CTestFolder folder;
    auto engine = MakeInput({});
    engine->m_strProgramFolder = ProgramFolderWith(folder, &kTemplate);
    engine->m_options.m_strTitle = QStringLiteral("T <%FILES%>");
    ExplorerWriter writer(*engine);
    const QString header = writer.GetHeader();
    EXPECT_TRUE(header.endsWith(QLatin1String("var files = {\n")));
    // Only the ExplorerMode template is present, so no extra script or style files are inlined.
    EXPECT_EQ(header.count(QLatin1String("<script")), 2); // the date positions and the template's own
    EXPECT_EQ(header.count(QLatin1String("<style")), 1);  // the generated rules
    EXPECT_TRUE(header.contains(QLatin1String("<title>T &lt;%FILES%&gt;</title>")));
    EXPECT_TRUE(header.contains(QStringLiteral("var a = '") + writer.FolderIcon() +
                                QStringLiteral("', b = '") + writer.FileIcon() + QLatin1Char('\'')));
    // The footer is everything after the marker and its line feed.
    EXPECT_EQ(writer.GetFooter(), QStringLiteral("};</script></body></html>\n"));

    // A template with CR LF line ends reads as with LF.
    QString crlf = kTemplate;
    // Every LF becomes CR LF, including the one right after <%FILES%>.
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    WriteAllBytes(engine->m_strProgramFolder + QStringLiteral("/ExplorerMode/Template.html"), crlf.toUtf8());
    // A new writer is made after the template file is rewritten, and its header must equal the LF
    // one character for character.
    ExplorerWriter again(*engine);
    EXPECT_EQ(again.GetHeader(), header);
    EXPECT_EQ(again.GetFooter(), QStringLiteral("};</script></body></html>\n"));
}

// The expected heights fit one line per header part of font size × dpi / 72 × 1.4. With 10 pt at
// 96 dpi that is 18.666667 px. Title, program info and top summary at 120 dpi give 3 × 23.333333 =
// 70 px. A part that is off gives "0".
TEST(ExplorerTemplate, GeneratedStyleHeights) {
    const struct {
        const char* name;
        int dpi;
        bool title, info, top, bottom;
        const char* expected;
    } cases[] = {
        {"nothing", 96, false, false, false, false, "#main{top: 0;}\n#main{bottom: 0;}\n"},
        {"title at 96 dpi", 96, true, false, false, false,
         "#header{height: 18.666667px;}\n#main{top: 18.666667px;}\n#main{bottom: 0;}\n"},
        {"three lines at 120 dpi", 120, true, true, true, false,
         "#header{height: 70.000000px;}\n#main{top: 70.000000px;}\n#main{bottom: 0;}\n"},
        {"summary at the bottom", 96, false, false, false, true,
         "#main{top: 0;}\n#footer{height: 18.666667px;}\n#main{bottom: 18.666667px;}\n"},
    };
    CTestFolder folder;
    const QString program = ProgramFolderWith(folder, &kTemplate);
    // Screen dpi is shared global state, so it is saved here and restored after the loop.
    const int dpi = Globals().m_nScreenDpi;
    for (const auto& c : cases) {
        auto engine = MakeInput({});
        engine->m_strProgramFolder = program;
        ListingOptions& o = engine->m_options;
        o.m_htmlStyles[HTML_HEADER].m_nFontSize = 10;
        o.m_strTitle = c.title ? QStringLiteral("t") : QString();
        o.m_bProgramInfoInHeader = c.info;
        // Either position turns the summary on, and m_nSummaryPosition 1 puts it at the bottom, as
        // the footer rule in that case shows.
        o.m_bDisplaySummary = c.top || c.bottom;
        o.m_nSummaryPosition = c.bottom ? 1 : 0;
        Globals().m_nScreenDpi = c.dpi;
        // Only the start of the style block is compared, so rules that follow the heights do not
        // matter.
        const QString styles = ExplorerWriter(*engine).BuildExplorerStyles();
        EXPECT_TRUE(
            styles.startsWith(QStringLiteral("<style type=\"text/css\">\n") + QString::fromUtf8(c.expected)))
            << c.name << "\n"
            << styles.toStdString();
    }
    // The EXPECTs above do not abort, so this restore always runs.
    Globals().m_nScreenDpi = dpi;
}

// The build refuses page assets that would end their element early or look like a placeholder, and
// writes the tree skin's images into its style sheet.
TEST(ExplorerTemplate, BuildChecksTheInlinedAssets) {
    // The asset check is a CMake script run with -P, so the test cannot proceed without cmake on
    // the PATH.
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    const struct {
        const char* file;
        const char* text;
        bool refused;
    } cases[] = {
        {"ok.js", "var a = '<' + '/scr' + 'ipt>';", false},
        {"end.js", "document.write('</SCRIPT>');", true},
        {"style.css", "a{} </style", true},
        {"placeholder.css", "/* <%FILES%> */", true},
        {"placeholder.js", "var t = '<%TREE%>';", true},
    };
    // Each case gets its own folder, so the script sees exactly one asset. The ok.js case shows
    // that a closing tag split across string pieces is accepted.
    for (const auto& c : cases) {
        CTestFolder folder;
        WriteAllBytes(folder.File(QString::fromLatin1(c.file)), QByteArray(c.text));
        QProcess process;
        // The -D definition must come before -P for the script to see DIRS.
        process.start(cmake, {QStringLiteral("-DDIRS=") + folder.Path(), QStringLiteral("-P"),
                              QStringLiteral(AM_SOURCE_DIR "/cmake/CheckInlinedAssets.cmake")});
        ASSERT_TRUE(process.waitForFinished(60000));
        // A nonzero exit code means the script refused the file.
        EXPECT_EQ(process.exitCode() != 0, c.refused) << c.file;
    }
    // The built tree skin must hold only data: URLs, so it refers to no separate image files.
    const QString skin =
        QString::fromUtf8(ReadAllBytes(QStringLiteral(AM_BIN_DIR "/ExplorerMode/01-ui.fancytree.min.css")));
    EXPECT_TRUE(skin.contains(QLatin1String("url(\"data:image/gif;base64,")));
    EXPECT_EQ(skin.count(QLatin1String("url(")), skin.count(QLatin1String("url(\"data:")));
}

} // namespace
