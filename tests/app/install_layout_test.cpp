#include "app/core/ProgramModules.h"
#include "app/window/preview/WebViewModule.h"
#include "media/MediaInfoHelper.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The files under folder (relative paths), skipping the sub-folders named in skip.
QStringList FilesUnder(const QString& folder, const QStringList& skip = {}) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(it.next());
        if (!skip.contains(relative.section(u'/', 0, 0)))
            files.append(relative);
    }
    files.sort();
    return files;
}

// cmake --install of the build tree into a fresh prefix gives the program, its folder's data files, the
// desktop entry and the icon; the installed program finds its data folder and embeds the HTML scripts.
TEST(InstallLayout, AFreshInstallRunsFromItsPrefix) {
    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral(AM_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(AM_BUILD_DIR), QStringLiteral("--prefix"),
                   prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString root = prefix.path();

    // The tree.
    const QFileInfo program(root + QStringLiteral("/bin/ambrelon"));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    // The modules, where the installed program looks for them (outside its data folder).
    QStringList modules = {ProgramModules::PathFor(program.path(), QLatin1String(kMediaInfoHelperModule))};
#if defined(AM_WITH_WEBENGINE)
    modules.append(WebViewModule::PathFor(program.path()));
#endif
    for (const QString& module : modules)
        EXPECT_TRUE(QFileInfo(module).isFile()) << module.toStdString();
    const QString data = root + QStringLiteral("/share/ambrelon");
    for (const char* file :
         {"share/applications/ambrelon.desktop", "share/icons/hicolor/48x48/apps/ambrelon.png",
          "share/icons/hicolor/256x256/apps/ambrelon.png", "share/icons/hicolor/scalable/apps/ambrelon.svg"})
        EXPECT_TRUE(QFileInfo(root + u'/' + QLatin1String(file)).isFile()) << file;
    for (const int size : {48, 256}) {
        const QImage icon(root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/ambrelon.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    // Every data file the build puts beside the executable is installed, byte for byte: the resources
    // folder as it stands (the npm manifest aside), the HTML listings' scripts, the workbook template and
    // the languages' Reference.ini.
    const QString source = QStringLiteral(AM_SOURCE_DIR) + QStringLiteral("/resources");
    QStringList expected = FilesUnder(source, {QStringLiteral("web")});
    for (const QString& folder : {QStringLiteral("HtmlOutput"), QStringLiteral("ExplorerMode")}) {
        const QString built = QStringLiteral(AM_BIN_DIR) + u'/' + folder;
        for (const QString& script :
             QDir(built).entryList({QStringLiteral("*.js"), QStringLiteral("*.css")}, QDir::Files))
            expected.append(folder + u'/' + script);
    }
    expected.append(QStringLiteral("ExcelTemplate.xlsx"));
    expected.append(QStringLiteral("Reference.ini"));
    expected.append(QStringLiteral("Ambrelon.html"));
    expected.append(QStringLiteral("Ambrelon-de.html"));
    expected.removeDuplicates();
    expected.sort();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(FilesUnder(data), expected);
    for (const QString& file : expected) {
        // The build's own files (the npm scripts, the tree skin, the workbook template, Reference.ini) are
        // only in the build tree.
        const QString from = QFileInfo::exists(source + u'/' + file)
                                 ? source + u'/' + file
                                 : QStringLiteral(AM_BIN_DIR) + u'/' + file;
        EXPECT_EQ(ReadFile(data + u'/' + file), ReadFile(from)) << file.toStdString();
    }

    // The desktop entry starts the window and claims no file types: it is never a folder opener.
    const QByteArray entry = ReadFile(root + QStringLiteral("/share/applications/ambrelon.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=ambrelon\n")) << entry.toStdString();
    EXPECT_FALSE(entry.contains("MimeType")) << entry.toStdString();
    // The man page renders, with the switches of --help.
    QProcess man;
    man.start(QStringLiteral("man"),
              {QStringLiteral("-l"), root + QStringLiteral("/share/man/man1/ambrelon.1")});
    ASSERT_TRUE(man.waitForFinished(30000)) << "man is missing";
    const QByteArray page = man.readAllStandardOutput();
    for (const char* text : {"-l SELECTION [OUTPUT]", "-e SELECTION [RECIPIENT [SUBJECT]]", "EXIT STATUS"})
        EXPECT_TRUE(page.contains(text)) << text << "\n" << page.toStdString();

    // The desktop entry passes the desktop-file-utils check.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"),
                   {root + QStringLiteral("/share/applications/ambrelon.desktop")});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate (desktop-file-utils) is missing";
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray());

    // The installed program writes an HTML listing with every script of its data folder embedded.
    ProgramRunner runner;
    runner.SetProgram(program.filePath());
    WriteFile(runner.Home() + QStringLiteral("/list/report.txt"), "text\n");
    const QString out = runner.Home() + QStringLiteral("/out.html");
    // 1716: the locked table header, whose scripts the listing embeds.
    const ProgramResult result = runner.Run({QStringLiteral("-l"), runner.Home() + QStringLiteral("/list"),
                                             out, QStringLiteral("-c"), QStringLiteral("1716=1")});
    ASSERT_FALSE(result.crashed);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QByteArray html = ReadFile(out);
    EXPECT_TRUE(html.contains("report.txt"));
    const QStringList scripts =
        QDir(data + QStringLiteral("/HtmlOutput")).entryList({QStringLiteral("*.js")});
    ASSERT_FALSE(scripts.isEmpty());
    for (const QString& script : scripts) {
        // The script's first line, as the listing holds it (with CR LF line ends).
        const QByteArray first =
            ReadFile(data + QStringLiteral("/HtmlOutput/") + script).split('\n').value(0);
        EXPECT_TRUE(html.contains(first.left(80))) << script.toStdString();
    }
    // The installed program's MediaInfoLib helper runs from its installed module: a WAV file's channels
    // (1714 MediaInfoLib for every media file; 1237 the channels column) are what soxi reads.
    const QString wav = runner.Home() + QStringLiteral("/media/tone.wav");
    QDir().mkpath(runner.Home() + QStringLiteral("/media"));
    RunTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                    QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                    QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")});
    const QByteArray channels = RunTool(QStringLiteral("soxi"), {QStringLiteral("-c"), wav}).trimmed();
    ASSERT_EQ(channels, QByteArray("2")) << "sox is missing";
    const QString csv = runner.Home() + QStringLiteral("/media.csv");
    const ProgramResult media = runner.Run(
        {QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("1714=1"), QStringLiteral("1402=0"),
         QStringLiteral("1391=0"), QStringLiteral("1215=0"), QStringLiteral("1220=0"),
         QStringLiteral("1237=1"), QStringLiteral("-l"), runner.Home() + QStringLiteral("/media"), csv});
    ASSERT_EQ(media.exitCode, 0) << media.err.toStdString();
    EXPECT_FALSE(media.err.contains("could not be loaded")) << media.err.toStdString();
    const QString listing = QString::fromUtf8(ReadFile(csv));
    const QString row = listing.section(QStringLiteral("tone.wav"), 1).section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(row, QStringLiteral(";") + QString::fromLatin1(channels)) << listing.toStdString();

    // Chromium runs them: the header plugin puts its container into the page.
    QProcess chromium;
    chromium.start(QStringLiteral("chromium"),
                   {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--user-data-dir=") + runner.Home() + QStringLiteral("/chromium"),
                    QStringLiteral("--dump-dom"), QUrl::fromLocalFile(out).toString()});
    ASSERT_TRUE(chromium.waitForFinished(90000)) << "chromium is missing or did not finish";
    const QByteArray dom = chromium.readAllStandardOutput();
    EXPECT_TRUE(dom.contains("class=\"floatThead-container\"")) << dom.left(2000).toStdString();
    EXPECT_FALSE(html.contains("class=\"floatThead-container\""));
}

// An install with --strip into a staging folder (DESTDIR), for the configured prefix, /usr and a prefix
// of its own: no installed ELF file keeps debugging sections, and the file-manager module lands in the
// folder the file manager loads from (or under the prefix) beside a file naming that prefix's program.
TEST(InstallLayout, StrippedInstallsStartTheProgramOfTheirPrefix) {
    const QString extensionDir =
        QString::fromUtf8(RunTool(QStringLiteral("pkg-config"), {QStringLiteral("--variable=extensiondir"),
                                                                 QStringLiteral("libnautilus-extension-4")})
                              .trimmed());
    const QString nautilusPrefix =
        QString::fromUtf8(RunTool(QStringLiteral("pkg-config"), {QStringLiteral("--variable=prefix"),
                                                                 QStringLiteral("libnautilus-extension-4")})
                              .trimmed());
    ASSERT_TRUE(extensionDir.startsWith(nautilusPrefix + u'/')) << extensionDir.toStdString();
    const QString subdir = extensionDir.mid(nautilusPrefix.size());
    const struct {
        const char* what;
        QString prefix;
        QString moduleFolder;
    } cases[] = {
        {"the configured prefix", QStringLiteral(AM_INSTALL_PREFIX), extensionDir},
        {"/usr", QStringLiteral("/usr"), QStringLiteral("/usr") + subdir},
        {"a prefix of its own", QStringLiteral("/opt/ambrelon"), QStringLiteral("/opt/ambrelon") + subdir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir stage;
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), stage.path());
        install.setProcessEnvironment(environment);
        install.start(QStringLiteral(AM_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(AM_BUILD_DIR), QStringLiteral("--strip"),
                       QStringLiteral("--prefix"), c.prefix});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

        const QString module = stage.path() + c.moduleFolder + QStringLiteral("/libambrelon-ext.so");
        ASSERT_TRUE(QFileInfo(module).isFile()) << module.toStdString();
        const QString program = c.prefix + QStringLiteral("/bin/ambrelon");
        EXPECT_EQ(ReadFile(stage.path() + c.moduleFolder + QStringLiteral("/libambrelon-ext.program")),
                  program.toUtf8() + '\n');
        EXPECT_TRUE(QFileInfo(stage.path() + program).isExecutable()) << program.toStdString();

        QStringList elfFiles;
        QDirIterator it(stage.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (ReadFile(file).startsWith("\x7f"
                                          "ELF"))
                elfFiles.append(file);
        }
        EXPECT_TRUE(elfFiles.contains(module));
        EXPECT_TRUE(elfFiles.contains(stage.path() + program));
        for (const QString& file : elfFiles) {
            const QByteArray sections =
                RunTool(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), file});
            ASSERT_TRUE(sections.contains(".text")) << "readelf is missing: " << file.toStdString();
            EXPECT_FALSE(sections.contains(".debug_")) << file.toStdString();
            EXPECT_FALSE(sections.contains(".symtab")) << file.toStdString();
        }
    }
}

// The README names the file manager's extension folder as pkg-config gives it.
TEST(InstallLayout, TheReadmeNamesTheExtensionFolder) {
    const QString extensionDir =
        QString::fromUtf8(RunTool(QStringLiteral("pkg-config"), {QStringLiteral("--variable=extensiondir"),
                                                                 QStringLiteral("libnautilus-extension-4")})
                              .trimmed());
    const QString folder = extensionDir.section(u'/', -2);
    ASSERT_TRUE(folder.startsWith(QStringLiteral("nautilus/"))) << extensionDir.toStdString();
    const QString readme =
        QString::fromUtf8(ReadFile(QStringLiteral(AM_SOURCE_DIR) + QStringLiteral("/README.md")));
    const QRegularExpression named(QStringLiteral("nautilus/[A-Za-z0-9_-]+"));
    int mentions = 0;
    for (auto it = named.globalMatch(readme); it.hasNext(); ++mentions)
        EXPECT_EQ(it.next().captured().toStdString(), folder.toStdString());
    EXPECT_GT(mentions, 0);
    EXPECT_TRUE(readme.contains(extensionDir)) << extensionDir.toStdString();
}

} // namespace
