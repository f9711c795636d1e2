/*
 * Shows a listing file in one of two stacked pages: a file ending in .xlsx goes to the table view,
 * and any other file is read through ReadListingText into a read-only plain-text editor. Text,
 * CopyListing and Print each check which page is current, so they act on whatever Load last
 * showed. Printing builds a QTextDocument and hands it, with the stored margins, to PrintDocument.
 * That document is either the table view's own or a copy of the plain text in the listing font.
 * PageSetup changes those margins.
 */
#include "app/window/preview/RichOutputView.h"

#include "app/core/MessageBox.h"
#include "app/window/ListingPrinter.h"
#include "app/window/preview/PageLoop.h"
#include "app/window/preview/XlsxTableView.h"
#include "model/Globals.h"

#include <QFile>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// One monospaced 8-point font serves the screen and the printed copy, so columns line up alike in
// both; the style hint lets Qt fall back to another fixed-pitch face when Courier New is absent.
QFont ListingFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(8);
    return font;
}

// The choice rests on the file name alone, compared without case: "A.XLSX" goes to the table view.
bool IsWorkbook(const QString& path) {
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

} // namespace

// Both pages are children of this widget; the text page is added first, so it is the current page
// until a workbook is loaded.
CRichOutputView::CRichOutputView(CAmListingPrinter& printer, QWidget* parent, qint64 showLimit)
    : QStackedWidget(parent), CAmOutputView(printer), m_pText(new QPlainTextEdit(this)),
      m_pWorkbook(new CAmXlsxTableView(this)), m_nShowLimit(showLimit) {
    m_pText->setReadOnly(true);
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pText->setFont(ListingFont());
    m_pText->setUndoRedoEnabled(false);
    addWidget(m_pText);
    addWidget(m_pWorkbook);
}

CRichOutputView::~CRichOutputView() = default;

bool CRichOutputView::ReadListingText(const QString& path, qint64 limit, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // At most limit bytes are read; with a 64 MiB limit and a 100 MiB file, bytes holds 64 MiB and
    // cut below is true.
    QByteArray bytes = file.read(limit);
    // Nothing read from a file that has bytes counts as unreadable; an empty file still succeeds
    // with an empty text.
    if (bytes.isNull() && size > 0)
        return false;
    const bool cut = size > bytes.size();
    // With neither mark recognised, the bytes are decoded in the locale's encoding and nothing is
    // skipped.
    QStringConverter::Encoding encoding = QStringConverter::System;
    qsizetype skip = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        skip = 3;
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // The mark itself is skipped so that it does not show as a character at the start of the text.
    text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    bytes.clear();
    // Joining CR LF to LF keeps stray carriage returns off screen and lets the search below find
    // each line end as one character.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (cut) {
        // The text stops at a line's end; the rest stays in the file.
        const qsizetype lastLine = text.lastIndexOf(u'\n');
        // A text with no line end at all is kept whole and given one, so the note still starts on
        // its own line.
        if (lastLine >= 0)
            text.truncate(lastLine + 1);
        else
            text += u'\n';
        // The note names the limit in whole MiB, rounded down (64 * 1024 * 1024 gives 64), and
        // then the file's path.
        text += (Globals().Text(IDS_PREVIEW_FIRST_MIB) + u'\n').arg(limit / (1024 * 1024)).arg(path);
    }
    return true;
}

void CRichOutputView::Load(const QString& path) {
    if (IsWorkbook(path)) {
        m_pWorkbook->Load(path);
        setCurrentWidget(m_pWorkbook);
        return;
    }
    QString text;
    if (!ReadListingText(path, m_nShowLimit, text))
        return; // an unreadable file leaves what was shown
    m_pText->setPlainText(text);
    // Puts the cursor, and so the view, at the start of the new text.
    m_pText->moveCursor(QTextCursor::Start);
    setCurrentWidget(m_pText);
}

QString CRichOutputView::Text() const {
    if (currentWidget() == m_pWorkbook)
        return m_pWorkbook->TabSeparatedText(false);
    return m_pText->toPlainText();
}

void CRichOutputView::CopyListing() {
    if (currentWidget() == m_pWorkbook) {
        m_pWorkbook->Copy();
        return;
    }
    if (m_pText->textCursor().hasSelection()) {
        m_pText->copy();
        return;
    }
    // With no selection the whole text is copied: the cursor is saved, everything is selected and
    // copied, and the saved cursor is put back so the position and empty selection stay as they
    // were.
    const QTextCursor cursor = m_pText->textCursor();
    m_pText->selectAll();
    m_pText->copy();
    m_pText->setTextCursor(cursor);
}

bool CRichOutputView::Print(bool preview) {
    std::unique_ptr<QTextDocument> document;
    if (currentWidget() == m_pWorkbook) {
        document = m_pWorkbook->PrintDocument();
        // When the table view gives no document, the user is told and Print returns false.
        if (!document) {
            AmMessageBox(Globals().Text(IDS_PRINT_UNAVAILABLE), MessageIcon::Error);
            return false;
        }
    } else {
        // A rich-text copy of the plain text: the page loop lays it out in pages.
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(ListingFont());
        // With no document margin and no wrapping, the page loop's margins alone place the text,
        // and long lines stay whole as on screen.
        document->setDocumentMargin(0);
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        document->setDefaultTextOption(option);
        document->setPlainText(m_pText->toPlainText());
    }
    // The margins are those set by PageSetup: half an inch on each side until it changes them.
    const CAmPageLoop loop(m_marginsInch, false);
    return PrintDocument(*document, loop, preview);
}

void CRichOutputView::PageSetup() {
    // The dialog is given thousandths of an inch (0.5 becomes 500). It may hand back another unit,
    // which MarginsInch converts. The margins stay as they were when it returns false.
    QMarginsF margins = m_marginsInch * 1000.0;
    auto unit = CAmListingPrinter::MarginUnit::ThousandthInch;
    if (m_printer.PageSetup(this, margins, unit))
        m_marginsInch = CAmListingPrinter::MarginsInch(margins, unit);
}
