#pragma once

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QTextDocument;
class QWidget;

// Prints listing files on the main window's printer, which keeps the page set-up between jobs. A listing
// is laid out as a text document: HTML listings as HTML, every other kind as text in a fixed-pitch font.
class CAmListingPrinter {
public:
    // Asks for the printer before a job; true to print. The default shows the print dialog.
    using AskPrinter = std::function<bool(QPrinter& printer, QWidget* parent)>;

    CAmListingPrinter();
    ~CAmListingPrinter();

    QPrinter& Printer() { return *m_pPrinter; }
    void SetAskPrinter(AskPrinter ask) { m_ask = std::move(ask); }

    // The listing file as a text document; null when the file cannot be read or is a workbook (XLSX),
    // which has no text layout here.
    static std::unique_ptr<QTextDocument> LoadListing(const QString& path);

    enum class Result { Done, Cancelled, Unreadable };

    // Asks for the printer, then prints the file.
    Result Print(const QString& path, QWidget* parent);
    // The print preview of the file in a modal dialog.
    Result Preview(const QString& path, QWidget* parent);
    // The page set-up dialog; true when the user accepted it.
    bool PageSetup(QWidget* parent);

private:
    std::unique_ptr<QPrinter> m_pPrinter;
    AskPrinter m_ask;
};
