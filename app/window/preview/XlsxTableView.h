#pragma once

#include <QStackedWidget>
#include <QString>

#include <memory>

class QLabel;
class QTableView;
class QTextDocument;

// A read-only table of the first worksheet of an XLSX listing; a workbook that cannot be read shows
// "Preview not available" and a button that opens it in the desktop's spreadsheet program.
class CAmXlsxTableView : public QStackedWidget {
public:
    // Control ids of the "not available" page's title and button (their captions are translated).
    static constexpr int kUnavailableId = 1950;
    static constexpr int kOpenId = 1951;

    explicit CAmXlsxTableView(QWidget* parent = nullptr);
    ~CAmXlsxTableView() override;

    // False (and the "not available" page) when the workbook cannot be read.
    bool Load(const QString& path);
    bool IsAvailable() const;
    QTableView* Table() const { return m_pTable; }
    QString Reason() const { return m_strReason; }

    // The cells as tab-separated lines: the selected cells' rectangle, or the whole sheet.
    QString TabSeparatedText(bool selectionOnly) const;
    // Copy listing: the selection, or the whole sheet when nothing is selected.
    void Copy() const;
    // The sheet as a table in a text document, for printing; null when no workbook is shown.
    std::unique_ptr<QTextDocument> PrintDocument() const;

private:
    class Model;
    Model* m_pModel;
    QTableView* m_pTable;
    QWidget* m_pUnavailable;
    QLabel* m_pReasonLabel;
    QString m_strPath;
    QString m_strReason;
};
