/*
 * Tests CRichOutputView, the plain-text preview. ReadListingText decodes a listing by its byte
 * order mark, turns CR LF into LF, and cuts a large file at a line's end with a note naming it. A
 * view keeps its text when a file cannot be read, and copies either the selection or everything.
 * Each case writes its bytes to a fresh file in m_dir through Write.
 */
#include "app/core/AmbrelonDoc.h"
#include "app/window/ListingPrinter.h"
#include "app/window/preview/RichOutputView.h"
#include "model/Globals.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class RichOutput : public ::testing::Test {
protected:
    // The note under a cut listing is a text of the table.
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
    }
    QString Write(const QByteArray& bytes) {
        // The counter gives l0.txt, l1.txt and so on, so no case reads another's file.
        const QString path = m_dir.path() + QStringLiteral("/l%1.txt").arg(m_nFiles++);
        WriteFile(path, bytes);
        return path;
    }
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    int m_nFiles = 0;
    CAmListingPrinter m_printer;
};

TEST_F(RichOutput, DecodesByByteOrderMark) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // Lengths are given where the bytes hold zeros, which would otherwise end the literal early;
    // the no-mark case expects the locale's encoding to be UTF-8.
    const Case cases[] = {
        {"UTF-16LE, one character", QByteArray("\xFF\xFE\x41\x00", 4), QStringLiteral("A")},
        {"UTF-16LE, CR LF", QByteArray("\xFF\xFE\xE9\x00\r\x00\n\x00x\x00", 10), QStringLiteral("\u00E9\nx")},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\nz"),
         QStringLiteral("gr\u00FC\u00DF\nz")},
        {"no mark: the locale's encoding", QByteArray("a;b\r\n\xC3\xA4;c\r\n"),
         QStringLiteral("a;b\n\u00E4;c\n")},
        {"one byte", QByteArray("\xFF"), QString(QChar::ReplacementCharacter)},
        {"empty", QByteArray(), QString()},
        {"markup stays text", QByteArray("<b>&amp;#%</b>"), QStringLiteral("<b>&amp;#%</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // 1 << 20 is 1048576 bytes, far above every case, so none is cut.
        ASSERT_TRUE(CRichOutputView::ReadListingText(Write(c.bytes), 1 << 20, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(RichOutput, LargeListingShowsItsHeadAndNamesTheFile) {
    QByteArray bytes;
    // Lines of 8 to 10 bytes until there are at least 5000, about 500 lines, so the 1024 limit
    // cuts well inside.
    for (int i = 0; bytes.size() < 5000; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    const QString path = Write(bytes);
    QString text;
    ASSERT_TRUE(CRichOutputView::ReadListingText(path, 1024, text));
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The last line is the note, which names the file.
    EXPECT_TRUE(lines.last().contains(path)) << lines.last().toStdString();
    // The head is cut at a line's end: every shown line is a whole line of the file.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], QStringLiteral("line %1").arg(i));
    // Without the note at most 1024 characters remain; with ASCII lines, characters and bytes are
    // the same.
    EXPECT_LE(text.size() - lines.last().size(), 1024);
}

TEST_F(RichOutput, UnreadableFileKeepsTheShownListing) {
    CRichOutputView view(m_printer);
    view.OnUpdate(HINT_AM_SHOW_LISTING, Write("first\r\n"));
    EXPECT_EQ(view.Text(), QStringLiteral("first\n"));
    // A missing file makes reading fail, and the text shown before stays.
    view.OnUpdate(HINT_AM_SHOW_LISTING, m_dir.path() + QStringLiteral("/missing.txt"));
    EXPECT_EQ(view.Text(), QStringLiteral("first\n"));
    EXPECT_TRUE(view.TextEdit()->isReadOnly());
    EXPECT_EQ(view.TextEdit()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(view.TextEdit()->font().fixedPitch());
    EXPECT_EQ(view.TextEdit()->font().pointSize(), 8);
}

TEST_F(RichOutput, CopyListingCopiesAllWhenNothingIsSelected) {
    CRichOutputView view(m_printer);
    view.OnUpdate(HINT_AM_SHOW_LISTING, Write("one\r\ntwo\r\n"));
    // With no selection the whole text is copied, and no selection is left behind.
    view.CopyListing();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));
    EXPECT_FALSE(view.TextEdit()->textCursor().hasSelection());
    QTextCursor cursor = view.TextEdit()->textCursor();
    // In "one\ntwo\n", positions 4 to 7 cover "two" without its newline.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    view.TextEdit()->setTextCursor(cursor);
    view.CopyListing();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("two"));
}

} // namespace
