#include "app/core/AmbrelonDoc.h"
#include "app/window/MainFrame.h"
#include "app/window/preview/WebViewModule.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A text that names a library a command-line run without media columns never needs: the web engine and
// the web view module, the network libraries and the update request module, MediaInfoLib and its helper's
// module.
bool NamesUnneededLibrary(const QByteArray& text) {
    for (const char* name : {"libQt6WebEngine", "libambrelon-webview.so", "libQt6Network",
                             "libambrelon-update.so", "libmediainfo", "libambrelon-mediainfo.so"}) {
        if (text.contains(name))
            return true;
    }
    return false;
}

// A command-line run, with and without a window, loads none of them, even for an HTML listing with the
// browser preview on. The dynamic loader's own log of every library it maps (LD_DEBUG=files) tells.
TEST(ProgramModules, ACommandLineRunLoadsNoWebEngineNorNetwork) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"without a display", {}},
        // Empty, the display variables name no display.
        {"with empty display variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
        // A display, and a platform that needs none: the program makes its window.
        {"with a window", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "minimal"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRunner runner;
        WriteFile(runner.Home() + QStringLiteral("/list/report.txt"), "text\n");
        const QString log = runner.Home() + QStringLiteral("/ld");
        QDir().mkpath(log);
        QProcessEnvironment env = runner.Environment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), log + QStringLiteral("/files"));
        // Were the web view made, it could start as root.
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
        for (const auto& [name, value] : c.env)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(runner.Home());
        const QString out = runner.Home() + QStringLiteral("/out.html");
        // 1413 HTML, 1579 the browser preview.
        process.start(runner.Program(),
                      {QStringLiteral("-l"), runner.Home() + QStringLiteral("/list"), out,
                       QStringLiteral("-c"), QStringLiteral("1413=1"), QStringLiteral("1579=1")});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(ReadFile(out).contains("report.txt"));

        QByteArray loaded;
        for (const QString& name : QDir(log).entryList(QDir::Files))
            loaded += ReadFile(log + u'/' + name);
        // The log holds the libraries the program does load.
        ASSERT_TRUE(loaded.contains("file=libQt6Core.so")) << loaded.left(2000).toStdString();
        QByteArray unneeded;
        for (const QByteArray& line : loaded.split('\n')) {
            if (NamesUnneededLibrary(line))
                unneeded += line + '\n';
        }
        EXPECT_EQ(unneeded, QByteArray());
    }
}

#if defined(AM_WITH_WEBENGINE)
bool Mapped(const QByteArray& library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Fails the child process of the test below with a reason.
void Fail(const char* reason) {
    std::fprintf(stderr, "%s\n", reason);
    std::_Exit(1);
}

// In a process of its own, which has not loaded the engine: the window loads it only when the preview
// pane first takes the web view, and that view is the engine's.
void LoadWebViewInWindow() {
    const QByteArray engine = "libQt6WebEngineCore.so";
    const QByteArray module = WebViewModule::FileName().toLatin1();
    if (Mapped(engine) || Mapped(module))
        Fail("the web engine was loaded before any window");
    // As for the program: the engine shares the window's graphics contexts, and may run as root.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    bool suppress = false;
    CAmbrelonDoc doc(&suppress, CAmListingPhases());
    CMainFrame frame(doc, false);
    frame.SetOutputView(OUTPUT_HTML, false);
    if (Mapped(engine) || Mapped(module))
        Fail("the window loaded the web engine for the HTML view");
    frame.SetOutputView(OUTPUT_HTML, true);
    if (frame.OutputView()->ViewKind() != CAmOutputView::Kind::Web ||
        !frame.OutputView()->Widget()->inherits("QWebEngineView"))
        Fail("the preview pane holds no web view");
    if (!Mapped(module) || !Mapped(engine))
        Fail("the web view module or the web engine is not loaded");
    std::fputs("web view loaded\n", stderr);
    // The engine is not shut down in this test process: leave at once.
    std::_Exit(0);
}

TEST(ProgramModules, ThePreviewLoadsTheWebViewOnFirstUse) {
    // The child process starts afresh (the test program run again for this test alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadWebViewInWindow(), ::testing::ExitedWithCode(0), "web view loaded");
}
#endif

} // namespace
