/*
 * Turns a document hint into a run mode, loads the listing through the concrete view's Load, and
 * then shows, prints or previews it. PrintDocument is the path that every printing view shares: it
 * sends the job to the listing printer, sets the pending action back to showing, and reports a
 * failed job in an error box.
 */
#include "app/window/preview/OutputView.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/MessageBox.h"
#include "app/window/ListingPrinter.h"
#include "model/Globals.h"
#include "model/RunMode.h"

bool CAmOutputView::OnUpdate(int hint, const QString& listingFile) {
    int action = 0;
    switch (hint) {
    case HINT_AM_SHOW_LISTING:
        action = RUN_PREVIEW;
        break;
    case HINT_AM_PRINT_LISTING:
        action = RUN_PRINT;
        break;
    case HINT_AM_PREVIEW_LISTING:
        action = RUN_PRINT_PREVIEW;
        break;
    default:
        return true;
    }
    if (listingFile.isEmpty())
        return true;
    // Both fields are set before Load, so they describe this listing even when Load keeps the old
    // one shown.
    m_nPendingAction = action;
    m_strListingFile = listingFile;
    Load(listingFile);
    if (action == RUN_PREVIEW)
        return true;
    return Print(action == RUN_PRINT_PREVIEW);
}

bool CAmOutputView::PrintDocument(const QTextDocument& document, const CAmPageLoop& loop, bool preview) {
    const auto job = CAmListingPrinter::DocumentJob(document, loop);
    QString error;
    const auto result =
        preview ? m_printer.Preview(job, Widget(), &error) : m_printer.Print(job, Widget(), &error);
    // The reset happens on every result, a failure or a cancelled dialog included.
    m_nPendingAction = RUN_PREVIEW;
    if (result == CAmListingPrinter::Result::Failed) {
        AmMessageBox(Globals().Text(IDS_PRINT_FAILED).arg(error), MessageIcon::Error);
        return false;
    }
    return true;
}
