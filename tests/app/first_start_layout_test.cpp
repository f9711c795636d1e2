#include "tests/app/main_frame_helpers.h"

#include "options/pages/OptionsPane.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QToolButton>

namespace {

// The main window at its first start (no placement in the configuration) on a 1366 x 768 screen of the
// offscreen platform, made before the application object so that the platform takes the screen.
class FirstStartLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("screen.json"));
        QFile json(config);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        json.close();
        m_oldPlatform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, m_phases.Make());
        m_doc->SetTempFolder(m_dir.path() + u'/');
        m_doc->m_config.m_strPathName = m_dir.filePath(QStringLiteral("ambrelon.ini"));
        Open();
    }
    void TearDown() override {
        if (!m_savedFolder.isNull()) {
            m_frame->LoadLanguage(QStringLiteral("English"));
            Globals().m_strProgramFolder = m_savedFolder;
            Globals().m_texts.Clear();
            Globals().InitTextTableAndColumns();
        }
        m_frame.reset();
        m_doc.reset();
        m_app.reset();
        qputenv("QT_QPA_PLATFORM", m_oldPlatform);
    }
    // A window as the start-up shows it: in the language given (loaded before it shows, as -j or the
    // configuration's language is), the configuration's placement, if any, then the splitters.
    void Open(const QString& language = QString()) {
        m_frame = std::make_unique<CMainFrame>(*m_doc, false);
        if (!language.isEmpty()) {
            if (m_savedFolder.isNull())
                m_savedFolder = Globals().m_strProgramFolder;
            Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
            ASSERT_TRUE(m_frame->LoadLanguage(language, true));
        }
        m_doc->OnConfigurationLoaded();
        m_frame->ShowPlaced();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        QCoreApplication::processEvents();
    }
    // Every option page shows whole, without a scroll bar, and every tab is in sight.
    void ExpectEveryPageWhole() {
        CAmOptionsPane* pane = m_frame->OptionsPane();
        QTabBar* tabs = pane->tabBar();
        ASSERT_EQ(tabs->count(), 13);
        for (const QToolButton* arrow : tabs->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << "scroll arrow";
        for (int i = 0; i < pane->count(); ++i) {
            SCOPED_TRACE(pane->tabText(i).toStdString());
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i)));
            EXPECT_TRUE(pane->rect().contains(tabs->geometry()));
            pane->setCurrentIndex(i);
            QCoreApplication::processEvents();
            auto* scroll = qobject_cast<QScrollArea*>(pane->widget(i));
            ASSERT_NE(scroll, nullptr);
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            // The page has at least the room it asks for.
            const QSize wanted = scroll->widget()->sizeHint();
            EXPECT_GE(scroll->viewport()->width(), wanted.width());
            EXPECT_GE(scroll->viewport()->height(), wanted.height());
        }
    }
    QSplitter* Outer() const { return qobject_cast<QSplitter*>(m_frame->centralWidget()); }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QTemporaryDir m_dir;
    QByteArray m_oldPlatform;
    QString m_savedFolder; // the program folder before a test took the build's, with its language files
    std::unique_ptr<QApplication> m_app;
    bool m_suppress = false;
    FramePhases m_phases;
    std::unique_ptr<CAmbrelonDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};

// In English and in German, every option page shows whole without a scroll bar and every tab is in sight.
// On a 1366 x 768 screen, in English and in German: the first start's window shows every option page
// whole; so does a window as large as the screen after the language is switched in it.
TEST_F(FirstStartLayout, EveryOptionPageShowsWholeAndEveryTabIsInSight) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        m_frame.reset();
        Open(QString::fromLatin1(language));
        EXPECT_TRUE(screen.contains(m_frame->frameGeometry()))
            << m_frame->width() << 'x' << m_frame->height();
        ExpectEveryPageWhole();
    }
    m_frame->setGeometry(screen);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(std::string("switched to ") + language);
        ASSERT_TRUE(m_frame->LoadLanguage(QString::fromLatin1(language), true));
        QCoreApplication::processEvents();
        ExpectEveryPageWhole();
    }
}

// The folder pane's width, dragged by its splitter handle, is saved with the window's placement and
// comes back at the next start.
TEST_F(FirstStartLayout, TheDraggedFolderPaneWidthComesBack) {
    QSplitter* outer = Outer();
    ASSERT_NE(outer, nullptr);
    const int before = outer->sizes().value(0);
    QSplitterHandle* handle = outer->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(90, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(90, 0));
    const int dragged = outer->sizes().value(0);
    ASSERT_EQ(dragged, before + 90);

    const QString path = m_dir.filePath(QStringLiteral("placed.ini"));
    ASSERT_TRUE(m_frame->SaveConfigurationAs(path));
    m_frame.reset();
    m_doc = std::make_unique<CAmbrelonDoc>(&m_suppress, m_phases.Make());
    m_doc->SetTempFolder(m_dir.path() + u'/');
    m_doc->m_config.LoadSettings(path, nullptr);
    Open();
    EXPECT_EQ(Outer()->sizes().value(0), dragged);
}

} // namespace
