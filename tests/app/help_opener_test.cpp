#include "tests/app/app_e2e_helpers.h"
#include "tests/app/main_frame_helpers.h"

#include "app/core/MessageBox.h"
#include "app/window/CommandIds.h"
#include "app/window/WindowMessageBox.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// Help > Help Topics and the Visit commands with an xdg-open that fails, is missing or works. The program
// folder holds the manual; the program ini gives the two pages.
class HelpOpener : public MainFrameFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_savedFolder = Globals().m_strProgramFolder;
        Globals().m_strProgramFolder = m_folder.path();
        QFile manual(Manual());
        ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
        manual.write("<html><body>Manual</body></html>\n");
        manual.close();
        MainFrameFixture::SetUp();
        m_doc->m_config.m_addresses.m_strHomePage = QStringLiteral("https://example.org/home?a=1&b=2");
        m_doc->m_config.m_addresses.m_strForumPage = QStringLiteral("https://example.org/forum");
        InstallWindowMessageBoxes();
        SetMessagesToStandardError(false);
    }
    void TearDown() override {
        SetMessageBoxShower({});
        SetMessagesToStandardError(true);
        MainFrameFixture::TearDown();
        Globals().m_strProgramFolder = m_savedFolder;
    }
    QString Manual() const { return m_folder.path() + QStringLiteral("/Ambrelon.html"); }
    QString Opener() const { return m_dir.path() + QStringLiteral("/bin/xdg-open"); }

    // Runs a command and gives the text of the message box it shows (answered at once), empty when none
    // came within the time the opener takes.
    QString MessageOf(int command) {
        QString text;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&text] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    text = box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        poll.start();
        m_frame->Action(command)->trigger();
        // The opener answers within the wait, or no message is coming.
        static_cast<void>(QTest::qWaitFor([&text] { return !text.isEmpty(); }, 3000));
        return text;
    }

    QTemporaryDir m_folder;
    QString m_savedFolder;
};

TEST_F(HelpOpener, AFailingOrMissingOpenerIsReportedWithTheManualAndTheAddress) {
    const QString manual = Manual();
    const QByteArray path = qgetenv("PATH");
    struct Case {
        const char* name;
        const char* opener; // the script; null: no xdg-open on PATH at all
        int command;
        QStringList expected; // parts of the message; empty: no message
    };
    const Case cases[] = {
        {"help, status 3",
         "#!/bin/sh\nexit 3\n",
         ID_HELP_FINDER,
         {QStringLiteral("xdg-open ended with status 3"),
          QStringLiteral("The manual is the file ") + manual}},
        {"help, missing",
         nullptr,
         ID_HELP_FINDER,
         {QStringLiteral("xdg-open could not be started"),
          QStringLiteral("The manual is the file ") + manual}},
        {"home page, status 3",
         "#!/bin/sh\nexit 3\n",
         ID_VISIT_HOMEPAGE,
         {QStringLiteral("The address https://example.org/home?a=1&b=2 could not be opened"),
          QStringLiteral("xdg-open ended with status 3"),
          QStringLiteral("The manual is the file ") + manual}},
        {"forum, missing",
         nullptr,
         ID_VISIT_FORUM,
         {QStringLiteral("The address https://example.org/forum could not be opened"),
          QStringLiteral("xdg-open could not be started"), manual}},
        {"help, opened", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n", ID_HELP_FINDER, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Opener());
        if (c.opener) {
            QFile script(Opener());
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(c.opener);
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", path);
        } else {
            // Only the folder without xdg-open: the system's must not stand in.
            qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin")));
        }
        const QString message = MessageOf(c.command);
        qputenv("PATH", path);
        for (const QString& part : c.expected)
            EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\nwants: " << part.toStdString();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(OpenArgumentsFile()); }, 3000));
            EXPECT_EQ(QString::fromUtf8(ReadFile(OpenArgumentsFile())).trimmed(),
                      QUrl::fromLocalFile(manual).toString());
        }
    }
}

// Without a manual and without a home page to stand in, the message names the manual that is missing.
TEST_F(HelpOpener, AMissingManualIsNamed) {
    m_doc->m_config.m_addresses.m_strHomePage.clear();
    ASSERT_TRUE(QFile::remove(Manual()));
    const QString message = MessageOf(ID_HELP_FINDER);
    EXPECT_TRUE(message.startsWith(Globals().Text(IDS_HELP_FAILED))) << message.toStdString();
    EXPECT_TRUE(message.contains(Manual())) << message.toStdString();
}

// The About box's link to the home page goes through the same opener and its failure is reported too.
TEST_F(HelpOpener, TheAboutBoxLinkReportsAFailingOpener) {
    QFile::remove(Opener());
    QFile script(Opener());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString message;
    bool clicked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                message = box->text();
                box->done(QMessageBox::Ok);
                return;
            }
        }
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!about)
            return;
        auto* link = about->findChild<QLabel*>(QStringLiteral("homePage"));
        if (!clicked && link) {
            clicked = true;
            Q_EMIT link->linkActivated(m_doc->m_config.m_addresses.m_strHomePage);
        } else if (!message.isEmpty()) {
            about->reject();
        }
    });
    poll.start();
    m_frame->Action(ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(
        message.contains(QStringLiteral("The address https://example.org/home?a=1&b=2 could not be opened")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("xdg-open ended with status 3"))) << message.toStdString();
}

} // namespace
