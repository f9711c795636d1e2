#pragma once

#include "app/window/ListingPrinter.h"
#include "app/window/preview/OutputView.h"

#include <QMarginsF>
#include <QTextBrowser>

// The preview of HTML listings: the file loaded by its URL, so that an external style sheet and relative
// links resolve; clicked links open in the desktop's program. Printed with four margins (1000 units each,
// hundredths of a millimetre or thousandths of an inch) and a frame along the printable rectangle.
class CHTMLayoutView : public QTextBrowser, public CAmOutputView {
public:
    explicit CHTMLayoutView(CAmListingPrinter& printer, QWidget* parent = nullptr);

    Kind ViewKind() const override { return Kind::Html; }
    QWidget* Widget() override { return this; }
    void CopyListing() override;
    void PageSetup() override;
    QString Text() const override { return toPlainText(); }

    // Without the web engine, the web preview's stand-in: the page shows a link that opens it in the
    // desktop's browser (it never opens one by itself).
    void SetOpenInBrowser(bool open) { m_bOpenInBrowser = open; }
    bool OpensInBrowser() const { return m_bOpenInBrowser; }

    QMarginsF Margins() const { return m_margins; }
    CAmListingPrinter::MarginUnit MarginUnit() const { return m_unit; }
    void SetMargins(const QMarginsF& margins, CAmListingPrinter::MarginUnit unit) {
        m_margins = margins;
        m_unit = unit;
    }

protected:
    void Load(const QString& path) override;
    bool Print(bool preview) override;

private:
    QMarginsF m_margins{1000, 1000, 1000, 1000};
    CAmListingPrinter::MarginUnit m_unit = CAmListingPrinter::MarginUnit::HundredthMillimetre;
    bool m_bOpenInBrowser = false;
};
