#include "tests/app/main_frame_helpers.h"

#include <QAction>
#include <QFileInfo>

namespace {

class MainFrameMail : public MainFrameFixture {};

// A mail run that is stopped hands nothing over and leaves no listing in the temporary folder; one that
// is handed over keeps its file for the mail program, also past a later run that is stopped.
TEST_F(MainFrameMail, StoppedMailRunRemovesItsFile) {
    *m_phases.release = false;
    m_frame->Action(ID_FILE_SEND_MAIL)->trigger();
    ASSERT_TRUE(m_frame->IsRunning());
    const QString file = m_doc->MailFile();
    ASSERT_TRUE(QFileInfo::exists(file));
    m_frame->Action(ID_CANCEL_LISTING)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path())); // nor its folder
    EXPECT_FALSE(QFileInfo::exists(MailArgumentsFile()));

    *m_phases.release = true;
    m_frame->Action(ID_FILE_SEND_MAIL)->trigger();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(MailArgumentsFile()); }, 5000));
    const QString sent = m_doc->MailFile();
    ASSERT_TRUE(QFileInfo::exists(sent));
    *m_phases.release = false;
    m_frame->Action(ID_REFRESH_LISTING)->trigger();
    m_frame->Action(ID_CANCEL_LISTING)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QFileInfo::exists(sent));
}

} // namespace
