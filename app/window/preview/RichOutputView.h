#pragma once

#include "app/window/preview/OutputView.h"

#include <QByteArray>
#include <QMarginsF>
#include <QStackedWidget>

#include <memory>

class CAmXlsxTableView;
class QPlainTextEdit;

// The preview of text, CSV and database-log listings: read-only monospaced text without line wrapping. An
// XLSX listing is shown as a table of its first worksheet instead. Printed with half-inch margins.
class CRichOutputView : public QStackedWidget, public CAmOutputView {
public:
    // The text shown of a listing larger than this stops with a line naming the file.
    static constexpr qint64 kDefaultShowLimit = 64 * 1024 * 1024;

    CRichOutputView(CAmListingPrinter& printer, QWidget* parent = nullptr,
                    qint64 showLimit = kDefaultShowLimit);
    ~CRichOutputView() override;

    Kind ViewKind() const override { return Kind::RichOutput; }
    QWidget* Widget() override { return this; }
    void CopyListing() override;
    void PageSetup() override;
    QString Text() const override;

    QPlainTextEdit* TextEdit() const { return m_pText; }
    CAmXlsxTableView* Workbook() const { return m_pWorkbook; }
    QMarginsF MarginsInch() const { return m_marginsInch; }

    // The text of a listing file as the view shows it: decoded by its byte-order mark (UTF-16LE, UTF-8)
    // or, without one, as the locale's encoding; CR LF as LF; at most limit bytes of the file, followed
    // by a line saying where the rest is. False when the file cannot be read.
    static bool ReadListingText(const QString& path, qint64 limit, QString& text);

protected:
    void Load(const QString& path) override;
    bool Print(bool preview) override;

private:
    QPlainTextEdit* m_pText;
    CAmXlsxTableView* m_pWorkbook;
    qint64 m_nShowLimit;
    QMarginsF m_marginsInch{0.5, 0.5, 0.5, 0.5}; // 720 twips
};
