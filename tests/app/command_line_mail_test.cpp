#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A stand-in sendmail that stores its arguments (one a line), what its descriptor 3 is open on and its
// input, and ends with the status in the file "status" beside it (0 when there is none).
const char kSendmail[] = "#!/bin/sh\n"
                         "dir=$(dirname \"$0\")\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
                         "readlink /proc/$$/fd/3 > \"$dir/fd3\"\n"
                         "cat > \"$dir/message\"\n"
                         "[ -f \"$dir/status\" ] && exit $(cat \"$dir/status\")\n"
                         "exit 0\n";

// Python's email parser reads the stored message: recipient, decoded subject, the attachment's name and
// its bytes (written to a file), one line each.
const char kParse[] =
    "import sys, email, email.header, email.policy\n"
    "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
    "print(m['To'])\n"
    "print(str(m['Subject']))\n"
    "parts = [p for p in m.iter_attachments()]\n"
    "print(len(parts))\n"
    "print(parts[0].get_filename())\n"
    "open(sys.argv[2], 'wb').write(parts[0].get_payload(decode=True))\n";

class CommandLineMail : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = Path("tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        WriteFile(m_tree + QStringLiteral("/sub/b <i>&amp;.csv"), "x\n");
        m_bin = Path("bin");
        WriteFile(m_bin + QStringLiteral("/sendmail"), kSendmail);
        QFile::setPermissions(m_bin + QStringLiteral("/sendmail"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_runner.SetPathPrefix(m_bin);
    }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    // Files left in the program's temporary folder.
    QStringList TempFiles() const {
        QStringList files;
        QDirIterator it(m_runner.Home() + QStringLiteral("/tmp"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    ProgramRunner m_runner;
    QString m_tree;
    QString m_bin;
};

TEST_F(CommandLineMail, SendsTheListingThatSaveWouldWrite) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString subject = QStringLiteral("Liste für März – ") + QString(30, u'é'); // needs several words
    const ProgramResult r = m_runner.Run({QStringLiteral("-e"), m_tree, QStringLiteral("someone@example.org"),
                                          subject, QStringLiteral("-c"), QStringLiteral("1414=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ReadFile(m_bin + QStringLiteral("/args")), "-t\n-oi\n"); // never the recipient

    const ProgramResult saved = m_runner.Run(
        {QStringLiteral("-l"), m_tree, Path("saved.csv"), QStringLiteral("-c"), QStringLiteral("1414=1")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();

    WriteFile(Path("parse.py"), kParse);
    const QString attachment = Path("attachment");
    const QByteArray parsed =
        RunTool(python, {Path("parse.py"), m_bin + QStringLiteral("/message"), attachment});
    const QList<QByteArray> lines = parsed.split('\n');
    ASSERT_GE(lines.size(), 4) << parsed.toStdString();
    EXPECT_EQ(lines[0], "someone@example.org");
    EXPECT_EQ(QString::fromUtf8(lines[1]), subject);
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "Listing.csv");
    const QByteArray sent = ReadFile(attachment);
    EXPECT_TRUE(sent.contains("a.txt"));
    // The listing lists its own time of writing: compare all but the header lines that carry times.
    const auto rows = [](const QByteArray& listing) {
        QList<QByteArray> kept;
        for (const QByteArray& line : listing.split('\n'))
            if (line.contains("a.txt") || line.contains("b <i>"))
                kept << line;
        return kept;
    };
    EXPECT_EQ(rows(sent), rows(ReadFile(Path("saved.csv"))));
    EXPECT_FALSE(rows(sent).isEmpty());
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
}

// The file manager's extension starts the program with the folder of the selection file as its descriptor
// 3, locked, and names the file through it. The program reads the selection there, and hands the folder on
// to no program it starts: sendmail gets no descriptor 3 of it, as a viewer would hold the lock on.
TEST_F(CommandLineMail, TheHandedFolderStaysWithTheProgram) {
    const QString handed = Path("handed");
    WriteFile(handed + QStringLiteral("/sel.ams"), "3|" + QFile::encodeName(m_tree) + '\n');
    const QString wrapper = Path("started-with-folder");
    WriteFile(wrapper, "#!/bin/sh\nexec '" + QFile::encodeName(m_runner.Program()) + "' \"$@\" 3<'" +
                           QFile::encodeName(handed) + "'\n");
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_runner.SetProgram(wrapper);
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-e"), QStringLiteral("/proc/self/fd/3/sel.ams"),
                      QStringLiteral("someone@example.org"), QStringLiteral("-c"), QStringLiteral("1414=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString(); // the selection was read through the descriptor
    EXPECT_TRUE(QFileInfo::exists(m_bin + QStringLiteral("/fd3")));
    EXPECT_NE(ReadFile(m_bin + QStringLiteral("/fd3")).trimmed(), QFile::encodeName(handed));
}

TEST_F(CommandLineMail, EmptySubjectUsesTheDefault) {
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-e"), m_tree, QStringLiteral("someone@example.org"), QString()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray message = ReadFile(m_bin + QStringLiteral("/message"));
    // "Ambrelon listing" as an encoded word.
    EXPECT_TRUE(message.contains("Subject: =?UTF-8?B?" + QByteArray("Ambrelon listing").toBase64() + "?="))
        << message.left(400).toStdString();
}

TEST_F(CommandLineMail, FailingOrMissingSendmailGivesStatus3) {
    WriteFile(m_bin + QStringLiteral("/status"), "75");
    ProgramResult r = m_runner.Run({QStringLiteral("-e"), m_tree, QStringLiteral("someone@example.org")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("status 75")) << r.err.toStdString();
    EXPECT_TRUE(TempFiles().isEmpty());

    // No sendmail anywhere on the search path.
    QFile::remove(m_bin + QStringLiteral("/sendmail"));
    if (!QStandardPaths::findExecutable(QStringLiteral("sendmail")).isEmpty() ||
        QFileInfo::exists(QStringLiteral("/usr/sbin/sendmail")) ||
        QFileInfo::exists(QStringLiteral("/usr/lib/sendmail")))
        return; // a real one is installed here
    r = m_runner.Run({QStringLiteral("-e"), m_tree, QStringLiteral("someone@example.org")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("sendmail")) << r.err.toStdString();
}

TEST_F(CommandLineMail, RefusesHeadersThatCouldInjectAndSendsNothing) {
    const QString longText(10 * 1024, u'a');
    struct Case {
        QString recipient;
        QString subject;
    };
    const Case cases[] = {
        {QStringLiteral("a@example.org\nBcc: victim@example.org"), QStringLiteral("s")},
        {QStringLiteral("a@example.org\r"), QStringLiteral("s")},
        {QStringLiteral("a@example.org"), QStringLiteral("s\r\nBcc: victim@example.org")},
        {longText + QStringLiteral("@example.org"), QStringLiteral("s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient.left(40).toStdString() + " / " + c.subject.toStdString());
        const ProgramResult r = m_runner.Run({QStringLiteral("-e"), m_tree, c.recipient, c.subject});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_FALSE(QFileInfo::exists(m_bin + QStringLiteral("/message")));
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A 10 KB subject is folded into encoded words and sent.
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-e"), m_tree, QStringLiteral("a@example.org"), longText});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QByteArray& line : ReadFile(m_bin + QStringLiteral("/message")).split('\n'))
        EXPECT_LE(line.size(), 998);
}

TEST_F(CommandLineMail, WithoutRecipientOrDisplayNeedsTheDialog) {
    const ProgramResult r = m_runner.Run({QStringLiteral("-e"), m_tree});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_bin + QStringLiteral("/message")));
}

} // namespace
