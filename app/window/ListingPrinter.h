#pragma once

#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>

class CAmPageLoop;
class QPrinter;
class QTextDocument;
class QWidget;

// The program's one printer, which keeps the page set-up between jobs, and the print and print-preview
// steps the preview views share: the print dialog (replaceable, so that a job can go to a PDF file without
// one), the preview dialog, and the page set-up dialog with margins.
class CAmListingPrinter {
public:
    // Asks for the printer before a job; true to print. The default shows the print dialog.
    using AskPrinter = std::function<bool(QPrinter& printer, QWidget* parent)>;
    // Draws the job on the printer; false with errorText set when nothing could be printed.
    using PaintJob = std::function<bool(QPrinter& printer, QString* errorText)>;

    CAmListingPrinter();
    ~CAmListingPrinter();

    QPrinter& Printer() { return *m_pPrinter; }
    void SetAskPrinter(AskPrinter ask) { m_ask = std::move(ask); }

    enum class Result { Done, Cancelled, Failed };

    // Asks for the printer, then runs the job. errorText gets the job's reason on failure.
    Result Print(const PaintJob& job, QWidget* parent, QString* errorText = nullptr);
    // The print preview of the job in a modal dialog; the job runs again whenever the dialog's page
    // set-up changes. Failed when the first drawing failed.
    Result Preview(const PaintJob& job, QWidget* parent, QString* errorText = nullptr);
    // Lays out a text document with a page loop and prints it.
    static PaintJob DocumentJob(const QTextDocument& document, const CAmPageLoop& loop);

    // Margin units of the page set-up: hundredths of a millimetre or thousandths of an inch.
    enum class MarginUnit { HundredthMillimetre, ThousandthInch };
    // The page set-up dialog starting from the margins given in unit; on OK the margins and the unit come
    // from the dialog (other units than inches are given in hundredths of a millimetre) and true is
    // returned.
    bool PageSetup(QWidget* parent, QMarginsF& margins, MarginUnit& unit);
    // Margins in unit as inches.
    static QMarginsF MarginsInch(const QMarginsF& margins, MarginUnit unit);

private:
    std::unique_ptr<QPrinter> m_pPrinter;
    AskPrinter m_ask;
};
