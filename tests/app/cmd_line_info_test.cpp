#include "app/CmdLineInfo.h"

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
    };
    const Case cases[] = {
        // ".amc" only when the value has no "." anywhere, also not in a folder name.
        {{"-o", "quick"}, "quick.amc", "", "", "", "", false, false, false},
        {{"-o", "/home/u/.config/conf"}, "/home/u/.config/conf", "", "", "", "", false, false, false},
        {{"-o", "a.amc", "-o", "b"}, "b.amc", "", "", "", "", false, false, false},
        // A selection that is no folder and has no "." gets ".ams"; an existing folder stays.
        {{"-l", "sel"}, "", "sel.ams", "", "", "", true, false, false},
        {{"-l", folder, "out"}, "", folder, "out", "", "", true, false, false},
        // Four values: the fourth replaces the third.
        {{"-l", "s.ams", "out.html", "x", "y"}, "", "s.ams", "out.html", "y", "", true, false, false},
        // Upper case switches are ignored; only the first letter counts.
        {{"-L", "s.ams"}, "", "", "", "", "", false, false, false},
        {{"-list", "s.ams"}, "", "s.ams", "", "", "", true, false, false},
        // r before l still counts; a value after r goes to the switch before it.
        {{"-r", "-l", "s.ams"}, "", "s.ams", "", "", "", true, false, true},
        {{"-l", "s.ams", "-r", "out.csv"}, "", "s.ams", "out.csv", "", "", true, false, true},
        // Values before the first switch are ignored; absolute paths are values, never switches.
        {{"stray", "-l", "/tmp/x.ams", "/tmp/out.txt"},
         "",
         "/tmp/x.ams",
         "/tmp/out.txt",
         "",
         "",
         true,
         false,
         false},
        {{"-e", "s.ams", "a@b.c", "Subject"}, "", "s.ams", "a@b.c", "Subject", "", false, true, false},
        {{"-j", "Deutsch", "-j", "English"}, "", "", "", "", "English", false, false, false},
        {{"-x", "v", "-"}, "", "", "", "", "", false, false, false},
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
    }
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
