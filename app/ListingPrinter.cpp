/*
 * Loads a listing file into a QTextDocument and sends it to one long-lived QPrinter. Print shows a
 * printer prompt first and then prints; Preview opens a print-preview dialog instead. The same
 * printer object serves every job, so choices made in the page set-up or print dialogs carry over
 * to later jobs. The prompt is a replaceable callable, so printing can run without the standard
 * dialog.
 */
#include "app/ListingPrinter.h"

#include "platform/UnicodeTextFile.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

namespace {

// Half an inch on every side.
constexpr double kMarginMm = 12.7;

} // namespace

// The printer is created in HighResolution mode with the margins set in millimetres. The default
// prompt is stored here and can be swapped with SetAskPrinter.
CAmListingPrinter::CAmListingPrinter() : m_pPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    m_pPrinter->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                               QPageLayout::Millimeter);
    m_ask = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

CAmListingPrinter::~CAmListingPrinter() = default;

std::unique_ptr<QTextDocument> CAmListingPrinter::LoadListing(const QString& path) {
    QString text;
    // An empty path, a workbook, or a file ReadUnicodeTextFile cannot read all give null. Print
    // and Preview report this as Unreadable.
    if (path.isEmpty() || path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
        !ReadUnicodeTextFile(path, text))
        return nullptr;
    auto document = std::make_unique<QTextDocument>();
    // The listing's own folder, with a trailing slash, becomes the base URL that QTextDocument
    // resolves relative resources such as images against.
    document->setMetaInformation(QTextDocument::DocumentUrl,
                                 QUrl::fromLocalFile(QFileInfo(path).absolutePath() + u'/').toString());
    if (path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
        document->setHtml(text);
    } else {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(8);
        document->setDefaultFont(font);
        document->setPlainText(text);
    }
    return document;
}

CAmListingPrinter::Result CAmListingPrinter::Print(const QString& path, QWidget* parent) {
    const std::unique_ptr<QTextDocument> document = LoadListing(path);
    // A file that cannot be loaded is reported before any dialog appears.
    if (!document)
        return Result::Unreadable;
    if (!m_ask(*m_pPrinter, parent))
        return Result::Cancelled;
    document->print(m_pPrinter.get());
    return Result::Done;
}

CAmListingPrinter::Result CAmListingPrinter::Preview(const QString& path, QWidget* parent) {
    const std::unique_ptr<QTextDocument> document = LoadListing(path);
    if (!document)
        return Result::Unreadable;
    QPrintPreviewDialog dialog(m_pPrinter.get(), parent);
    QTextDocument* doc = document.get();
    // The raw pointer stays valid because the dialog runs modally and is gone before document is
    // destroyed. Done is returned however the dialog was closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [doc](QPrinter* printer) { doc->print(printer); });
    dialog.exec();
    return Result::Done;
}

bool CAmListingPrinter::PageSetup(QWidget* parent) {
    QPageSetupDialog dialog(m_pPrinter.get(), parent);
    return dialog.exec() == QDialog::Accepted;
}
