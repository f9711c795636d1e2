/*
 * Holds one high-resolution QPrinter for the object's whole life, so page settings chosen in
 * PageSetup carry over to later Print and Preview calls. A print job is a PaintJob callable that
 * draws on a given printer. Print first asks through the replaceable m_ask step and then runs the
 * job once. Preview lets the preview dialog run the job each time it repaints. DocumentJob wraps a
 * text document and a page loop into such a job.
 */
#include "app/window/ListingPrinter.h"

#include "app/window/preview/PageLoop.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

CAmListingPrinter::CAmListingPrinter() : m_pPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The default ask step shows the modal print dialog on the shared printer; only OK lets the
    // job run.
    m_ask = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

CAmListingPrinter::~CAmListingPrinter() = default;

CAmListingPrinter::PaintJob CAmListingPrinter::DocumentJob(const QTextDocument& document,
                                                           const CAmPageLoop& loop) {
    // Captures by reference: the document and the page loop must outlive every call of the
    // returned job.
    return [&document, &loop](QPrinter& printer, QString* errorText) {
        return loop.Print(document, printer, errorText);
    };
}

CAmListingPrinter::Result CAmListingPrinter::Print(const PaintJob& job, QWidget* parent, QString* errorText) {
    // A refused dialog returns Cancelled without running the job.
    if (!m_ask(*m_pPrinter, parent))
        return Result::Cancelled;
    return job(*m_pPrinter, errorText) ? Result::Done : Result::Failed;
}

CAmListingPrinter::Result CAmListingPrinter::Preview(const PaintJob& job, QWidget* parent,
                                                     QString* errorText) {
    QPrintPreviewDialog dialog(m_pPrinter.get(), parent);
    bool painted = false;
    bool failed = false;
    // Only a failure of the first drawing counts: painted is set after every call, so later
    // repaints that fail leave the result Done.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* printer) {
        QString error;
        const bool ok = job(*printer, &error);
        if (!painted && !ok) {
            failed = true;
            if (errorText)
                *errorText = error;
            // Rejecting ends the exec below at once, so a failed first drawing never leaves an
            // empty preview open.
            dialog.reject();
        }
        painted = true;
    });
    // The dialog paints its first preview before it shows itself.
    dialog.exec();
    // The dialog's own accept or reject is ignored: closing a preview that drew is Done.
    return failed ? Result::Failed : Result::Done;
}

QMarginsF CAmListingPrinter::MarginsInch(const QMarginsF& margins, MarginUnit unit) {
    // 1000 thousandths of an inch give 1 inch; 2540 hundredths of a millimetre (25.4 mm) also give
    // 1 inch.
    return unit == MarginUnit::ThousandthInch ? margins / 1000.0 : margins / 2540.0;
}

bool CAmListingPrinter::PageSetup(QWidget* parent, QMarginsF& margins, MarginUnit& unit) {
    // The dialog edits the printer's margins: it starts from the view's.
    m_pPrinter->setFullPage(false);
    QPageLayout layout = m_pPrinter->pageLayout();
    if (unit == MarginUnit::ThousandthInch) {
        layout.setUnits(QPageLayout::Inch);
        layout.setMargins(margins / 1000.0);
    } else {
        layout.setUnits(QPageLayout::Millimeter);
        // Hundredths of a millimetre to millimetres: 2000 gives 20 mm.
        layout.setMargins(margins / 100.0);
    }
    m_pPrinter->setPageLayout(layout);
    QPageSetupDialog dialog(m_pPrinter.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QPageLayout chosen = m_pPrinter->pageLayout();
    // Only inches come back as thousandths of an inch; any other unit the dialog left is converted
    // to millimetres and stored as hundredths of a millimetre.
    if (chosen.units() == QPageLayout::Inch) {
        unit = MarginUnit::ThousandthInch;
        margins = chosen.margins() * 1000.0;
    } else {
        unit = MarginUnit::HundredthMillimetre;
        margins = chosen.margins(QPageLayout::Millimeter) * 100.0;
    }
    return true;
}
