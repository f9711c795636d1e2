#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

const QString kBin = QStringLiteral(AM_BIN_DIR);

// The language files beside the program are what the file manager's extension reads too: UTF-8 with a
// byte-order mark, CR LF line ends.
TEST(LanguageFiles, Utf8WithBomAndCrLf) {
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
    const char* const names[] = {
        "NTFS",          "Windows Explorer", "Windows-Explorer", "Internet Explorer",
        "registry",      "Registrierung",    "Control Panel",    "Systemsteuerung",
        "MAPI",          "My Computer",      "Arbeitsplatz",     "administrator privileges",
        "Administrator", "ambrelon.example"};
    for (const char* file : {"Reference.ini", "German.lng"}) {
        const QString text = QString::fromUtf8(ReadFile(kBin + u'/' + QLatin1String(file)));
        ASSERT_FALSE(text.isEmpty()) << file;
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
    const QStringList csv = {QStringLiteral("-c"),    QStringLiteral("1414=1"), QStringLiteral("1519=0"),
                             QStringLiteral("1420="), QStringLiteral("1514=0"), QStringLiteral("1388=1"),
                             QStringLiteral("1392=1")};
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
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(AM_SOURCE_DIR "/tests/tools/language_texts.py"), QStringLiteral("expect"),
                  kBin + QStringLiteral("/Reference.ini"), kBin + QStringLiteral("/German.lng")});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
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
    ASSERT_EQ(englishNames.size(), germanNames.size());
    QStringList mapped;
    for (const QString& name : english)
        mapped << germanNames.value(englishNames.indexOf(name), QStringLiteral("?") + name);
    EXPECT_EQ(german, mapped);
    EXPECT_TRUE(german.contains(QStringLiteral("Größe"))) << german.join(u';').toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Erstellungsdatum"))) << german.join(u';').toStdString();
}

// A command-line run's messages follow the language -j names: each is said in German (here on standard
// error, in a window in a message box), with the names it is about.
TEST(LanguageFiles, CommandLineMessagesAreInTheLanguage) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a.txt"), "hello\n");
    const QString missing = runner.Home() + QStringLiteral("/missing");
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult english = runner.Run(c.args);
        EXPECT_NE(english.exitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(english.err).contains(c.english)) << english.err.toStdString();
        const ProgramResult german =
            runner.Run(QStringList{QStringLiteral("-j"), QStringLiteral("German")} + c.args);
        EXPECT_EQ(german.exitCode, english.exitCode);
        const QString said = QString::fromUtf8(german.err);
        EXPECT_TRUE(said.contains(c.german)) << german.err.toStdString();
        EXPECT_FALSE(said.contains(c.english)) << german.err.toStdString();
    }
}

} // namespace
