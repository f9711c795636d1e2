/*
 * End-to-end tests for the language files installed beside the built program and for the language
 * a command-line run speaks. The encoding of the installed files is checked with the system "file"
 * tool, and their text is checked for names that must not appear. The program is then run through
 * ProgramRunner once without and once with "-j German". The German output is compared with
 * translations worked out by a Python helper, or with expected German messages on standard error,
 * and in each case the English message must be gone.
 */
#include "tests/app/app_e2e_helpers.h"

#include "options/model/SelectionFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// AM_BIN_DIR is set by the build; the .lng files and Reference.ini are read from there.
const QString kBin = QStringLiteral(AM_BIN_DIR);

// The language files beside the program are what the file manager's extension reads too: UTF-8 with a
// byte-order mark, CR LF line ends.
TEST(LanguageFiles, Utf8WithBomAndCrLf) {
    // The CR, LF check rejects files whose line ends are mixed.
    for (const char* name : {"German.lng", "English.lng"}) {
        const QString out =
            QString::fromUtf8(RunTool(QStringLiteral("file"), {kBin + u'/' + QLatin1String(name)}));
        EXPECT_TRUE(out.contains(QStringLiteral("UTF-8 (with BOM) text"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("with CRLF line terminators"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("CR, LF"))) << out.toStdString();
    }
    // English translates nothing: what lines it holds give a text itself; the reference too is UTF-8 with a
    // byte-order mark and CR LF.
    for (const QByteArray& line : ReadFile(kBin + QStringLiteral("/English.lng")).split('\n')) {
        // Splitting at '\n' leaves the '\r' at the end of each value, which trimmed() removes; a
        // line with no '=' is skipped, so only key lines must map to themselves.
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0) {
            EXPECT_EQ(line.left(equals), line.mid(equals + 1).trimmed()) << line.toStdString();
        }
    }
    const QString reference =
        QString::fromUtf8(RunTool(QStringLiteral("file"), {kBin + QStringLiteral("/Reference.ini")}));
    EXPECT_TRUE(reference.contains(QStringLiteral("UTF-8 (with BOM) text")) &&
                reference.contains(QStringLiteral("with CRLF line terminators")))
        << reference.toStdString();
}

// The texts the window shows (the reference of captions and hints, which holds the text table too, and the
// German translations) name the Linux facilities, not Windows-only ones, and no placeholder address.
TEST(LanguageFiles, NoWindowsOnlyFacilityNames) {
    // Each name is searched for without case in every line, so "registry" also matches "Registry".
    const char* const names[] = {
        "NTFS",          "Windows Explorer", "Windows-Explorer", "Internet Explorer",
        "registry",      "Registrierung",    "Control Panel",    "Systemsteuerung",
        "MAPI",          "My Computer",      "Arbeitsplatz",     "administrator privileges",
        "Administrator", "ambrelon.example"};
    for (const char* file : {"Reference.ini", "German.lng"}) {
        const QString text = QString::fromUtf8(ReadFile(kBin + u'/' + QLatin1String(file)));
        ASSERT_FALSE(text.isEmpty()) << file;
        // The files use CR LF, so splitting at "\r\n" yields whole lines for the failure message.
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            for (const char* name : names)
                EXPECT_FALSE(line.contains(QLatin1String(name), Qt::CaseInsensitive))
                    << file << ": " << line.toStdString();
        }
    }
}

// A command-line listing in German: the column names of the header are the German names the script
// computes for the English header of the same listing.
TEST(LanguageFiles, CommandLineListingHasGermanColumnNames) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a.txt"), "hello\n");
    WriteFile(tree + QStringLiteral("/sub/b.bin"), QByteArray(100, 'x'));
    // Both runs get the same -c settings, so the English and German listings have the same columns
    // in the same order.
    const QStringList csv = {QStringLiteral("-c"),    QStringLiteral("1414=1"), QStringLiteral("1519=0"),
                             QStringLiteral("1420="), QStringLiteral("1514=0"), QStringLiteral("1388=1"),
                             QStringLiteral("1392=1")};
    // The listing is run with the given language switches, a leading UTF-8 byte-order mark is
    // dropped, and only the header, the bytes before the first '\r', is split at ';'.
    const auto header = [&](const QStringList& language, const char* out) {
        const QString path = runner.Home() + u'/' + QLatin1String(out);
        const ProgramResult r = runner.Run(language + QStringList{QStringLiteral("-l"), tree, path} + csv);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QByteArray bytes = ReadFile(path);
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        return QString::fromUtf8(bytes.left(bytes.indexOf('\r'))).split(u';');
    };
    const QStringList english = header({}, "en.csv");
    const QStringList german = header({QStringLiteral("-j"), QStringLiteral("German")}, "de.csv");
    ASSERT_GE(english.size(), 5);
    // The helper's "expect" mode prints the German texts it works out from the reference and
    // German.lng as JSON keyed by section id; section 1442's caption holds the column names.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(AM_SOURCE_DIR "/tests/tools/language_texts.py"), QStringLiteral("expect"),
                  kBin + QStringLiteral("/Reference.ini"), kBin + QStringLiteral("/German.lng")});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The English column names come from the same helper's reader, so both lists are split from
    // caption "1442" the same way.
    const QStringList englishNames = [] {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); "
                                "import language_texts as t; "
                                "print(t.read_reference(sys.argv[2])['1442']['caption'])"),
                 QStringLiteral(AM_SOURCE_DIR "/tests/tools"), kBin + QStringLiteral("/Reference.ini")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'|');
    }();
    const QStringList germanNames = expected.value(QStringLiteral("1442"))
                                        .toObject()
                                        .value(QStringLiteral("caption"))
                                        .toString()
                                        .split(u'|');
    // Equal counts keep the English and German names aligned by index.
    ASSERT_EQ(englishNames.size(), germanNames.size());
    QStringList mapped;
    // Each English header name takes the German name at its index in the English caption; a name
    // not found gives indexOf -1, so value() returns "?" plus the name and the comparison fails
    // clearly.
    for (const QString& name : english)
        mapped << germanNames.value(englishNames.indexOf(name), QStringLiteral("?") + name);
    EXPECT_EQ(german, mapped);
    // Two known German names are also checked directly, so the test does not rely on the helper
    // alone.
    EXPECT_TRUE(german.contains(QStringLiteral("Größe"))) << german.join(u';').toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Erstellungsdatum"))) << german.join(u';').toStdString();
}

// A command-line run's messages follow the language -j names: each is said in German (here on standard
// error, in a window in a message box), with the names it is about.
TEST(LanguageFiles, CommandLineMessagesAreInTheLanguage) {
    // Each failing call runs once in English and once with "-j German"; the exit code must not be
    // zero, must be the same in both runs, and the German run must print the German text without
    // the English one.
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a.txt"), "hello\n");
    const QString missing = runner.Home() + QStringLiteral("/missing");
    const QString folderConfig = runner.Home() + QStringLiteral("/folder.amc");
    // A folder named like a configuration file exists but cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(folderConfig));
    const struct {
        const char* name;
        QStringList args;
        QString english;
        QString german;
    } cases[] = {
        {"no folder",
         {QStringLiteral("-l"), missing, runner.Home() + QStringLiteral("/out.csv")},
         QStringLiteral("There is no folder \"%1\" and no selection file").arg(missing),
         QStringLiteral("Es gibt keinen Ordner \u201E%1\u201C und keine Auswahldatei").arg(missing)},
        {"output is a folder",
         {QStringLiteral("-l"), tree, tree},
         QStringLiteral("The output \"%1\" names a folder").arg(tree),
         QStringLiteral("Die Ausgabe \u201E%1\u201C bezeichnet einen Ordner").arg(tree)},
        {"neither folder nor selection",
         {QStringLiteral("-l"), tree + QStringLiteral("/a.txt"), runner.Home() + QStringLiteral("/out.csv")},
         QStringLiteral("is neither a folder nor a selection file"),
         QStringLiteral("ist weder ein Ordner noch eine Auswahldatei")},
        {"mail with a line break in the subject",
         {QStringLiteral("-e"), tree, QStringLiteral("someone@example.org"), QStringLiteral("a\nb")},
         QStringLiteral("line break"),
         QStringLiteral("Zeilenumbruch")},
        // Said before the configuration could name a language: in the one -j names.
        {"configuration that cannot be read",
         {QStringLiteral("-o"), folderConfig, QStringLiteral("-l"), tree,
          runner.Home() + QStringLiteral("/out.csv")},
         QStringLiteral("Cannot read the configuration \"%1\"").arg(folderConfig),
         QStringLiteral("Die Konfiguration \u201E%1\u201C kann nicht gelesen werden").arg(folderConfig)},
        {"listing switch without values",
         {QStringLiteral("-l")},
         QStringLiteral("No selection and no output file were given"),
         QStringLiteral("Es wurden weder eine Auswahl noch eine Ausgabedatei angegeben")},
        {"window without a display",
         {},
         QStringLiteral("There is no display to show the window on"),
         QStringLiteral("Es gibt keinen Bildschirm")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult english = runner.Run(c.args);
        EXPECT_NE(english.exitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(english.err).contains(c.english)) << english.err.toStdString();
        // "-j German" is put before the other arguments, so the language is known before any later
        // switch fails.
        const ProgramResult german =
            runner.Run(QStringList{QStringLiteral("-j"), QStringLiteral("German")} + c.args);
        EXPECT_EQ(german.exitCode, english.exitCode);
        const QString said = QString::fromUtf8(german.err);
        EXPECT_TRUE(said.contains(c.german)) << german.err.toStdString();
        // Finding the English text in the German run would mean the message is printed
        // untranslated or in both languages.
        EXPECT_FALSE(said.contains(c.english)) << german.err.toStdString();
    }
}

// The reasons a selection file's lines are skipped for, and the warning about a line too long for a path,
// are said in the language -j names; the folders that can be listed are listed all the same.
TEST(LanguageFiles, SelectionFileWarningsAreInTheLanguage) {
    // One good line followed by five bad ones: the listing still succeeds, and each bad line gets
    // its own warning in the chosen language.
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a.txt"), "hello\n");
    const QString missing = runner.Home() + QStringLiteral("/missing");
    const struct {
        QByteArray line;
        QString english;
        QString german;
    } cases[] = {
        {"5|" + tree.toUtf8(),
         QStringLiteral("Skipped \"%1\": its state \"5\" is neither 2 nor 3.").arg(tree),
         QStringLiteral("\u00DCbersprungen \u201E%1\u201C: der Zustand \u201E5\u201C ist weder 2 noch 3.")
             .arg(tree)},
        {"no bar here",
         QStringLiteral("Skipped \"no bar here\": the line has no \"|\" between state and path."),
         QStringLiteral("\u00DCbersprungen \u201Eno bar here\u201C: die Zeile hat kein \u201E|\u201C "
                        "zwischen Zustand und "
                        "Pfad.")},
        {"2|", QStringLiteral("Skipped \"\": the line names no path."),
         QStringLiteral("\u00DCbersprungen \u201E\u201C: die Zeile nennt keinen Pfad.")},
        {"3|" + missing.toUtf8(), QStringLiteral("Skipped \"%1\": it does not exist").arg(missing),
         QStringLiteral("\u00DCbersprungen \u201E%1\u201C: der Pfad existiert nicht").arg(missing)},
        {"3|" + QByteArray(SelectionFile::kMaxLineLength, 'x'),
         QStringLiteral(
             "Line 6 of the selection file is longer than any path can be (%1 characters): skipped.")
             .arg(SelectionFile::kMaxLineLength + 2),
         QStringLiteral("Zeile 6 der Auswahldatei ist l\u00E4nger, als ein Pfad sein kann (%1 Zeichen): "
                        "\u00FCbersprungen.")
             .arg(SelectionFile::kMaxLineLength + 2)},
    };
    QByteArray selection = "3|" + tree.toUtf8() + "\n";
    for (const auto& c : cases)
        selection += c.line + '\n';
    const QString file = runner.Home() + QStringLiteral("/s.ams");
    WriteFile(file, selection);
    const QStringList args = {QStringLiteral("-l"), file, runner.Home() + QStringLiteral("/out.csv")};
    // Exit code 0 shows that the good folder is listed even though the other lines are skipped.
    const ProgramResult english = runner.Run(args);
    ASSERT_EQ(english.exitCode, 0) << english.err.toStdString();
    const ProgramResult german =
        runner.Run(QStringList{QStringLiteral("-j"), QStringLiteral("German")} + args);
    ASSERT_EQ(german.exitCode, 0) << german.err.toStdString();
    for (const auto& c : cases) {
        // The trace is cut to 40 bytes, so the over-long line does not flood the output.
        SCOPED_TRACE(c.line.left(40).toStdString());
        EXPECT_TRUE(QString::fromUtf8(english.err).contains(c.english)) << english.err.toStdString();
        const QString said = QString::fromUtf8(german.err);
        EXPECT_TRUE(said.contains(c.german)) << german.err.toStdString();
        EXPECT_FALSE(said.contains(c.english)) << german.err.toStdString();
    }
}

} // namespace
