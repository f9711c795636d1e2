#include "app/window/preview/HTMLayoutView.h"

#include "app/core/MessageBox.h"
#include "app/window/preview/PageLoop.h"

#include <QDesktopServices>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

CHTMLayoutView::CHTMLayoutView(CAmListingPrinter& printer, QWidget* parent)
    : QTextBrowser(parent), CAmOutputView(printer) {
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(this, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
}

void CHTMLayoutView::Load(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    // The same temporary file holds a new listing after every run.
    if (source() == url)
        reload();
    else
        setSource(url, QTextDocument::HtmlResource);
    if (m_bOpenInBrowser && PendingAction() == 101)
        QDesktopServices::openUrl(url);
}

void CHTMLayoutView::CopyListing() {
    if (textCursor().hasSelection()) {
        copy();
        return;
    }
    const QTextCursor cursor = textCursor();
    selectAll();
    copy();
    setTextCursor(cursor);
}

bool CHTMLayoutView::Print(bool preview) {
    const CAmPageLoop loop(CAmListingPrinter::MarginsInch(m_margins, m_unit), true);
    const auto job = CAmListingPrinter::DocumentJob(*document(), loop);
    QString error;
    const auto result = preview ? m_printer.Preview(job, this, &error) : m_printer.Print(job, this, &error);
    SetPendingAction(101);
    if (result == CAmListingPrinter::Result::Failed) {
        AmMessageBox(QStringLiteral("The listing could not be printed: %1").arg(error), MessageIcon::Error);
        return false;
    }
    return true;
}

void CHTMLayoutView::PageSetup() {
    m_printer.PageSetup(this, m_margins, m_unit);
}
