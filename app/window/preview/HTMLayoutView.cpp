#include "app/window/preview/HTMLayoutView.h"

#include "app/window/DesktopOpen.h"
#include "app/window/preview/PageLoop.h"
#include "model/Globals.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// A listing page as this view can show it: without its scripts (it runs none, and would show their text),
// and, standing in for the web preview, with a link that opens the page in the browser.
QString PageWithoutScripts(const QByteArray& bytes, const QUrl& url, bool browserLink) {
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    QString page = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
    static const QRegularExpression script(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    page.remove(script);
    if (browserLink) {
        static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = body.match(page);
        const qsizetype at = m.hasMatch() ? m.capturedEnd() : 0;
        page.insert(at, QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                 Globals().Text(IDS_OPEN_IN_BROWSER).toHtmlEscaped()));
    }
    return page;
}

} // namespace

CHTMLayoutView::CHTMLayoutView(CAmListingPrinter& printer, QWidget* parent)
    : QTextBrowser(parent), CAmOutputView(printer) {
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // A link opens in the browser, taken as the page takes it (against the listing's own address, its
    // percent-encoded bytes as they are); an opener that fails is reported with the address.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        OpenAddressWithDesktop(document()->baseUrl().resolved(url).toString(QUrl::FullyEncoded), this);
    });
}

void CHTMLayoutView::Load(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // the listing shown stays
    // Relative links and an external style sheet resolve against the listing's folder.
    document()->setBaseUrl(url);
    setSearchPaths({QFileInfo(path).absolutePath()});
    setHtml(PageWithoutScripts(file.readAll(), url, m_bOpenInBrowser));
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
    return PrintDocument(*document(), loop, preview);
}

void CHTMLayoutView::PageSetup() {
    m_printer.PageSetup(this, m_margins, m_unit);
}
