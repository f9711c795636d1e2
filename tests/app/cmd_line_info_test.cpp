#include "app/core/CmdLineInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

CAmCmdLineInfo Parse(const QStringList& args) {
    CAmCmdLineInfo info;
    info.Parse(args);
    return info;
}

TEST(CmdLineInfo, SwitchesAndValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/nodot");
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        QStringList args;
        QString config, selection, second, third, language;
        bool list, mail, del;
        bool errors = false; // something on the line cannot be acted on
    };
    const Case cases[] = {
        // ".amc" only when the value has no "." anywhere, also not in a folder name.
        {{"-o", "quick"}, "quick.amc", "", "", "", "", false, false, false},
        {{"-o", "/home/u/.config/conf"}, "/home/u/.config/conf", "", "", "", "", false, false, false},
        {{"-o", "a.amc", "-o", "b"}, "b.amc", "", "", "", "", false, false, false},
        // A selection that is no folder and has no "." gets ".ams"; an existing folder stays.
        {{"-l", "sel"}, "", "sel.ams", "", "", "", true, false, false},
        {{"-l", folder, "out"}, "", folder, "out", "", "", true, false, false},
        // A listing reads two values, a mail three: more, or the values of a second -l or -e, are refused.
        {{"-l", "s.ams", "out.html", "x"}, "", "s.ams", "out.html", "", "", true, false, false, true},
        {{"-l", "s.ams", "a", "-l", "t", "b"}, "", "s.ams", "a", "", "", true, false, false, true},
        {{"-l", "s.ams", "-l", "out.csv"}, "", "s.ams", "", "", "", true, false, false, true},
        {{"-e", "s.ams", "a@b.c", "Re", "x"}, "", "s.ams", "a@b.c", "Re", "", false, true, false, true},
        {{"-e", "s.ams", "a@b.c", "Re", "-l"}, "", "s.ams", "a@b.c", "Re", "", true, true, false, true},
        {{"-l", "s.ams", "out.csv", "-e", "a@b.c"}, "", "s.ams", "out.csv", "", "", true, true, false, true},
        // The file manager's line.
        {{"-l", "/s.ams", "-o", "/q.amc", "-r"}, "/q.amc", "/s.ams", "", "", "", true, false, true},
        // An upper case switch is unknown; only the first letter counts.
        {{"-L", "s.ams"}, "", "", "", "", "", false, false, false, true},
        {{"-list", "s.ams"}, "", "s.ams", "", "", "", true, false, false},
        {{"-lfoo", "s.ams", "out"}, "", "s.ams", "out", "", "", true, false, false},
        {{"-l", "s.ams", "out", "-raw"}, "", "s.ams", "out", "", "", true, false, true},
        {{"-rf", "-l", "s.ams"}, "", "s.ams", "", "", "", true, false, true},
        {{"-l", "s.ams", "-recursive", "out"}, "", "s.ams", "out", "", "", true, false, true},
        // r before l still counts; a value after r goes to the switch before it.
        {{"-r", "-l", "s.ams"}, "", "s.ams", "", "", "", true, false, true},
        {{"-l", "s.ams", "-r", "out.csv"}, "", "s.ams", "out.csv", "", "", true, false, true},
        // A value before the first switch follows no switch; absolute paths are values, never switches.
        {{"stray", "-l", "/tmp/x.ams", "/tmp/out.txt"},
         "",
         "/tmp/x.ams",
         "/tmp/out.txt",
         "",
         "",
         true,
         false,
         false,
         true},
        {{"-e", "s.ams", "a@b.c", "Subject"}, "", "s.ams", "a@b.c", "Subject", "", false, true, false},
        {{"-j", "Deutsch", "-j", "English"}, "", "", "", "", "English", false, false, false},
        {{"-x", "v", "-"}, "", "", "", "", "", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CAmCmdLineInfo info = Parse(c.args);
        EXPECT_EQ(info.m_strConfig, c.config);
        EXPECT_EQ(info.m_strSelection, c.selection);
        EXPECT_EQ(info.m_strSecond, c.second);
        EXPECT_EQ(info.m_strThird, c.third);
        EXPECT_EQ(info.m_strLanguage, c.language);
        EXPECT_EQ(info.m_bList, c.list);
        EXPECT_EQ(info.m_bMail, c.mail);
        EXPECT_EQ(info.m_bDeleteSelection, c.del);
        EXPECT_EQ(!info.m_errors.isEmpty(), c.errors) << info.m_errors.join(u'|').toStdString();
    }
}

// Unknown switches, stray values and -c pairs that name no option or give it a value it cannot take are
// errors; --help and --version are recognised anywhere.
TEST(CmdLineInfo, ErrorsHelpAndVersion) {
    struct Case {
        QStringList args;
        const char* error; // a part of the one error expected; null: none
        bool help, version;
    };
    const Case cases[] = {
        {{"-l", "s.ams", "-c", "1414=1", "1420=Title", "1402=0", "Window=1,2"}, nullptr, false, false},
        {{"-c", "1414=2"}, "1414=2", false, false},     // a check box is 0 or 1
        {{"-c", "99999=1"}, "99999", false, false},     // no such option
        {{"-c", "Caption=x"}, "Caption", false, false}, // no configuration key
        // A box, a list or a date would stay as it is without a value; an edit's text becomes empty.
        {{"-c", "1414"}, "-c 1414: the option takes 0 or 1", false, false},
        {{"-c", "1414="}, "-c 1414=: the option takes 0 or 1", false, false},
        {{"-c", "1420="}, nullptr, false, false},
        {{"-c", "1420"}, nullptr, false, false},
        // One listing per run: a second listing switch is refused, with or without values after it.
        {{"-l", "s.ams", "out", "-l"}, "-l is given twice: a run makes one listing", false, false},
        {{"-l", "s.ams", "out", "-l", "t.ams", "out2"}, "-l is given twice", false, false},
        {{"-l", "s.ams", "out", "-e"},
         "-e after -l: a run either saves its listing (-l) or mails it (-e)",
         false,
         false},
        {{"-e", "s.ams", "-l"}, "-l after -e", false, false},
        {{"-e", "s.ams", "a@b.c", "-e", "c@d.e"}, "-e is given twice", false, false},
        // A switch that takes a value and has none names what it lacks, wherever it stands.
        {{"-o"}, "No configuration file was given: -o loads", false, false},
        {{"-o", "-l", "s.ams", "out"}, "No configuration file was given", false, false},
        {{"-l", "s.ams", "out", "-j"}, "No language was given: -j takes the name", false, false},
        {{"-j", "-r", "-l", "s.ams", "out"}, "No language was given", false, false},
        {{"-c"}, "No KEY=VALUE pair was given: -c overrides", false, false},
        {{"-c", "1414=1", "-c", "-l", "s.ams", "out"}, "No KEY=VALUE pair was given", false, false},
        // A value after -r goes to the switch before it.
        {{"-o", "-r", "q.amc", "-l", "s.ams", "out"}, nullptr, false, false},
        {{"-l", "x", "--help"}, nullptr, true, false},
        {{"-h"}, nullptr, true, false},
        {{"-l", "x", "out", "--version"}, nullptr, false, true},
        {{"--verbose"}, "--verbose", false, false},
        {{"-q"}, "-q", false, false},
        // Only -h and --help are the help; a long form of another switch is unknown.
        {{"-help"}, "unknown switch \"-help\"", false, false},
        {{"--list"}, "unknown switch \"--list\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CAmCmdLineInfo info = Parse(c.args);
        EXPECT_EQ(info.m_bHelp, c.help);
        EXPECT_EQ(info.m_bVersion, c.version);
        if (c.error) {
            ASSERT_EQ(info.m_errors.size(), 1) << info.m_errors.join(u'|').toStdString();
            EXPECT_TRUE(info.m_errors[0].contains(QString::fromLatin1(c.error)))
                << info.m_errors[0].toStdString();
        } else {
            EXPECT_TRUE(info.m_errors.isEmpty()) << info.m_errors.join(u'|').toStdString();
        }
    }
    EXPECT_TRUE(CAmCmdLineInfo::HelpText().contains(QStringLiteral("-l SELECTION [OUTPUT]")));
}

TEST(CmdLineInfo, OverridePairs) {
    const CAmCmdLineInfo info = Parse({"-c", "1414=1", "1420=a=b", "1557", "1414=0"});
    EXPECT_TRUE(info.m_bOverrides);
    QString value;
    ASSERT_TRUE(info.FindOverride(QStringLiteral("1414"), value));
    EXPECT_EQ(value, QStringLiteral("0")); // a later pair replaces an earlier one
    ASSERT_TRUE(info.FindOverride(QStringLiteral("1420"), value));
    EXPECT_EQ(value, QStringLiteral("a=b")); // split at the first "="
    ASSERT_TRUE(info.FindOverride(QStringLiteral("1557"), value));
    EXPECT_TRUE(value.isEmpty()); // no "=": the key with an empty value
    EXPECT_FALSE(info.FindOverride(QStringLiteral("Language"), value));
    EXPECT_FALSE(info.FindOverride(QStringLiteral("1414 "), value)); // keys match exactly
}

} // namespace
