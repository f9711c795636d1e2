#include "tests/app/app_e2e_helpers.h"
#include "tests/app/collected_messages.h"
#include "tests/app/main_frame_helpers.h"

#include "app/core/UpdateCheck.h"
#include "app/window/UpdateDialog.h"
#include "app/window/WindowRunDialogs.h"
#include "app/window/preview/XlsxTableView.h"

#include <QPushButton>

#include <functional>

namespace {

// A file handed to the desktop's program: the listing opened after it is written (window and command-line
// runs) and the spreadsheet preview's "Open in spreadsheet program", with an xdg-open that works, fails or
// is missing. A failure is said with the file's name and the reason.
class DesktopOpen : public MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        CollectMessages();
    }
    void TearDown() override {
        StopCollectingMessages();
        MainFrameFixture::TearDown();
    }
    QString Opener() const { return m_dir.path() + QStringLiteral("/bin/xdg-open"); }
    // Replaces the stand-in xdg-open by script; null removes it and leaves PATH with only its folder.
    void SetOpener(const char* script) {
        QFile::remove(Opener());
        QFile::remove(OpenArgumentsFile());
        if (!script) {
            qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin")));
            return;
        }
        qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin:")) + m_oldPath);
        QFile file(Opener());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_F(DesktopOpen, AFailingOrMissingOpenerIsReportedWithTheFile) {
    const QString listing = m_dir.path() + QStringLiteral("/out #1.csv");
    const QString sheet = m_dir.path() + QStringLiteral("/broken sheet.xlsx");
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    CAmXlsxTableView view;
    ASSERT_FALSE(view.Load(sheet));
    QPushButton* openButton = view.findChild<QPushButton*>();
    ASSERT_NE(openButton, nullptr);
    const QString workingScript = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\n"
                                                 "mv \"$0.part\" \"$0.args\"\n");

    struct Place {
        const char* name;
        QString file;
        std::function<void()> open;
    };
    const Place places[] = {
        {"open after creation", listing,
         [&] {
             m_doc->m_config.m_bOpenAfterCreation = 1;
             ASSERT_TRUE(m_frame->OnSaveListing(listing));
             ASSERT_TRUE(WaitIdle());
         }},
        {"command-line run", listing, [&] { CAmWindowRunDialogs().OpenListing(listing); }},
        {"spreadsheet program", sheet, [&] { openButton->click(); }},
    };
    struct Opener {
        const char* name;
        const char* script; // null: none on PATH
        const char* reason; // part of the message; null: opened, no message
    };
    const QByteArray working = workingScript.toUtf8();
    const Opener openers[] = {
        {"status 3", "#!/bin/sh\nexit 3\n", "xdg-open ended with status 3"},
        {"missing", nullptr, "xdg-open could not be started"},
        {"working", working.constData(), nullptr},
    };
    for (const Place& place : places) {
        for (const Opener& opener : openers) {
            SCOPED_TRACE(std::string(place.name) + ", " + opener.name);
            SetOpener(opener.script);
            g_messages.clear();
            place.open();
            if (opener.reason) {
                EXPECT_TRUE(QTest::qWaitFor([] { return !g_messages.isEmpty(); }, 5000));
                const QString message = g_messages.value(0);
                EXPECT_TRUE(message.contains(place.file)) << message.toStdString();
                EXPECT_TRUE(message.contains(QLatin1String(opener.reason))) << message.toStdString();
            } else {
                ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(OpenArgumentsFile()); }, 5000));
                EXPECT_EQ(QString::fromUtf8(ReadFile(OpenArgumentsFile())).trimmed(), place.file);
                QTest::qWait(100);
                EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(u'\n').toStdString();
            }
        }
    }
}

// The update check's download page: the window closes only when the opener opened it, so a failing or
// missing opener is an answer of its own.
TEST_F(DesktopOpen, TheDownloadPageCountsAsOpenedOnlyWhenTheOpenerSucceeds) {
    CAmUpdateCheck check(QString(), QString(), m_frame.get());
    ShowUpdateCheckInWindow(check, m_frame.get());
    const QUrl page(QStringLiteral("https://example.org/download?v=2&os=linux"));
    const struct {
        const char* name;
        const char* script;
        bool opened;
    } cases[] = {
        {"status 3", "#!/bin/sh\nexit 3\n", false},
        {"missing", nullptr, false},
        {"working", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetOpener(c.script);
        EXPECT_EQ(check.m_openUrl(page), c.opened);
        if (c.opened) {
            EXPECT_EQ(QString::fromUtf8(ReadFile(OpenArgumentsFile())).trimmed(),
                      page.toString(QUrl::FullyEncoded));
        }
    }
}

} // namespace
