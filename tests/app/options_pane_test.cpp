/*
 * Checks the options pane inside the main window. The tests cover the titles and order of its
 * tabs, Ctrl+Tab and Ctrl+Shift+Tab cycling from the folder tree, and loading a configuration file
 * that sets the page widgets without marking the document modified. A last test writes the column
 * order through a save and reads it back with a separate Python script.
 */
#include "tests/app/main_frame_helpers.h"

#include "app/window/TreeView.h"
#include "model/ColumnCatalog.h"
#include "options/model/OptionIds.h"
#include "options/pages/ColumnsListBox.h"
#include "options/pages/OptionPages.h"
#include "options/pages/OptionsPane.h"
#include "options/pages/PageColumnOrder.h"

#include <QAbstractButton>
#include <QProcess>
#include <QSpinBox>
#include <QTabBar>

namespace {

using OptionsPaneInFrame = MainFrameFixture;

TEST_F(OptionsPaneInFrame, ThirteenTabsInOrderAndCtrlTabCyclesThem) {
    CAmOptionsPane* pane = m_frame->OptionsPane();
    ASSERT_NE(pane, nullptr);
    const QStringList titles = {
        "Standard columns", "Document columns",  "Multimedia columns", "Other columns", "Display",
        "Behavior",         "Format && sorting", "Output type",        "HTML",          "Column order",
        "File filters",     "Directory filters", "Program options"};
    ASSERT_EQ(pane->count(), titles.size());
    for (int i = 0; i < pane->count(); ++i)
        EXPECT_EQ(pane->tabText(i), titles.at(i)) << i;
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    // From the folder tree as from anywhere in the window.
    m_frame->TreeView()->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    std::vector<int> seen;
    // Fourteen presses from tab 0 pass all thirteen tabs and wrap once, so the expected indices
    // are 1 to 12, then 0, then 1.
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        seen.push_back(pane->currentIndex());
    }
    std::vector<int> expected;
    for (int i = 1; i <= 14; ++i)
        expected.push_back(i % 13);
    EXPECT_EQ(seen, expected);
    // From tab 1, one press back lands on 0, and the next wraps to the last tab, 12.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->currentIndex(), 12);
}

// A loaded configuration shows on the pages; no run starts and the document stays unmodified.
TEST_F(OptionsPaneInFrame, LoadingAConfigurationSetsTheWidgetsOnly) {
    // Automatic refresh is on, so a run would follow if the load counted as a user change.
    m_doc->m_options.m_bAutoRefresh = 1;
    const QString path = m_dir.path() + QStringLiteral("/load.amc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A UTF-8 byte order mark, CRLF line ends and id=value lines under [Settings]; the 1442 value
    // holds two entries separated by "|".
    file.write("\xEF\xBB\xBF[Settings]\r\n1388=1\r\n1726=250\r\n1411=1\r\n1413=0\r\n1414=0\r\n1477=1\r\n"
               "1442=3,1|0,2\r\nVersion=2.32\r\n");
    file.close();
    ASSERT_TRUE(m_frame->LoadConfiguration(path));
    // The loader itself asks for one preview; a notice from a page would have marked the document modified.
    EXPECT_FALSE(m_doc->IsModified());
    ASSERT_TRUE(WaitIdle());
    CAmOptionPages& pages = m_frame->OptionsPane()->Pages();
    auto* path1388 = qobject_cast<QAbstractButton*>(pages.FindControl(1388));
    auto* width = qobject_cast<QSpinBox*>(pages.FindControl(1726));
    ASSERT_TRUE(path1388 && width);
    EXPECT_TRUE(path1388->isChecked());
    EXPECT_EQ(width->value(), 250);
    EXPECT_TRUE(width->isEnabled()); // text output
    auto* order = static_cast<CPageColumnOrder*>(pages.Page(OptionPage::ColumnOrder));
    // The entry "3,1" becomes (1 << 16) | 3 = 65539 and "0,2" becomes 2 << 16 = 131072: the second
    // number goes in the high 16 bits and the first in the low bits.
    EXPECT_EQ(order->List()->ItemData(0), (1 << 16) | 3);
    EXPECT_EQ(order->List()->ItemData(1), (2 << 16) | 0);

    // A click afterwards is a change of the user: modified, and with automatic refresh a preview.
    QTest::mouseClick(path1388, Qt::LeftButton, {}, QPoint(8, path1388->height() / 2));
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_TRUE(WaitIdle());
}

// The column order as the saved configuration holds it, read back as another program would.
TEST_F(OptionsPaneInFrame, SavedColumnOrderReadsBackInPython) {
    CAmOptionPages& pages = m_frame->OptionsPane()->Pages();
    auto* order = static_cast<CPageColumnOrder*>(pages.Page(OptionPage::ColumnOrder));
    ASSERT_NE(order, nullptr);
    CAmColumnsListBox* list = order->List();
    list->setCurrentRow(4); // Count
    order->OnUp();
    order->OnUp();
    // The alignment buttons act on the current row: here the moved id 4, and then row 10, which
    // still holds id 10 because rows 5 and up did not move.
    qobject_cast<QAbstractButton*>(pages.FindControl(1447))->click(); // Center
    list->setCurrentRow(10);
    qobject_cast<QAbstractButton*>(pages.FindControl(1448))->click(); // Right
    ASSERT_TRUE(WaitIdle());
    const QString path = m_dir.path() + QStringLiteral("/order.amc");
    ASSERT_TRUE(m_frame->SaveConfigurationAs(path));

    QProcess python;
    // The script reads the file as UTF-8 with an optional byte order mark, splits each line at its
    // first "=", and prints the value of the 1442 line.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "for line in open(sys.argv[1], encoding='utf-8-sig'):\n"
                                 "    key, sep, value = line.rstrip('\\r\\n').partition('=')\n"
                                 "    if sep and key == '1442': print(value)\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString value = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    QStringList expected;
    const int ids[] = {0, 1, 4, 2, 3};
    for (int id : ids)
        expected << QStringLiteral("%1,%2").arg(id).arg(id == 4 ? 2 : Globals().Column(id).m_nAlign);
    for (int id = 5; id < COLUMN_COUNT; ++id)
        expected << QStringLiteral("%1,%2").arg(id).arg(id == 10 ? 1 : Globals().Column(id).m_nAlign);
    EXPECT_EQ(value, expected.join(u'|'));
}

} // namespace
