/*
 * Shows a workbook's first sheet as a read-only table. When the file cannot be read, it shows a
 * page with the reason and a button that opens the file in the desktop's program instead. Load
 * reads the file with CAmXlsxSheetReader, fills the private model from its cells and switches the
 * stacked widget between the two pages. Copying and printing first check which page is showing.
 * The model keeps the cells as ragged rows, so callers ask it cell by cell and get empty text past
 * a row's end.
 */
#include "app/window/preview/XlsxTableView.h"

#include "app/window/DesktopOpen.h"
#include "app/window/preview/XlsxSheetReader.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// The cells of the sheet, row by row; a row holds as many cells as its last used column.
class CAmXlsxTableView::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Allocates rows up to RowCount and grows each row only to its last listed cell. The reader
    // sets RowCount past every cell's row, so the indexing stays in range; a later cell at the
    // same position overwrites an earlier one.
    void Set(const CAmXlsxSheetReader& sheet) {
        beginResetModel();
        m_rows.assign(static_cast<size_t>(sheet.RowCount()), {});
        for (const auto& cell : sheet.Cells()) {
            auto& row = m_rows[static_cast<size_t>(cell.row)];
            if (row.size() <= static_cast<size_t>(cell.column))
                row.resize(static_cast<size_t>(cell.column) + 1);
            row[static_cast<size_t>(cell.column)] = cell.text;
        }
        m_nColumns = sheet.ColumnCount();
        endResetModel();
    }
    void Clear() {
        beginResetModel();
        m_rows.clear();
        m_nColumns = 0;
        endResetModel();
    }
    QString Cell(int row, int column) const {
        const auto& cells = m_rows[static_cast<size_t>(row)];
        // The row must be within rowCount; a column past the row's stored cells reads as empty.
        return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : QString();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_nColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Cell(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Row headers count from 1, as the spreadsheet's do.
        if (orientation == Qt::Vertical)
            return section + 1;
        // Column letters as the spreadsheet names them.
        QString name;
        // Bijective base 26. Section 0 gives "A" and 25 gives "Z"; section 26 makes n 27, which
        // prepends "A", then n 1, which prepends another "A", so "AA".
        for (int n = section + 1; n > 0; n = (n - 1) / 26)
            name.prepend(QChar(u'A' + (n - 1) % 26));
        return name;
    }

private:
    std::vector<std::vector<QString>> m_rows;
    int m_nColumns = 0;
};

CAmXlsxTableView::CAmXlsxTableView(QWidget* parent)
    : QStackedWidget(parent), m_pModel(new Model(this)), m_pTable(new QTableView(this)),
      m_pUnavailable(new QWidget(this)), m_pReasonLabel(new QLabel(m_pUnavailable)) {
    m_pTable->setModel(m_pModel);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_pTable->setWordWrap(false);
    auto* layout = new QVBoxLayout(m_pUnavailable);
    auto* title = new QLabel(QStringLiteral("Preview not available"), m_pUnavailable);
    title->setAlignment(Qt::AlignCenter);
    title->setTextFormat(Qt::PlainText);
    title->setProperty("amId", kUnavailableId);
    m_pReasonLabel->setAlignment(Qt::AlignCenter);
    m_pReasonLabel->setTextFormat(Qt::PlainText);
    auto* open = new QPushButton(QStringLiteral("Open in spreadsheet program"), m_pUnavailable);
    open->setProperty("amId", kOpenId);
    // The button does nothing until a Load has given a path.
    connect(open, &QPushButton::clicked, this, [this] {
        if (!m_strPath.isEmpty())
            OpenWithDesktop(m_strPath, this);
    });
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_pReasonLabel);
    layout->addWidget(open, 0, Qt::AlignCenter);
    layout->addStretch();
    // The table is added first, so it is the page shown before any Load.
    addWidget(m_pTable);
    addWidget(m_pUnavailable);
}

CAmXlsxTableView::~CAmXlsxTableView() = default;

bool CAmXlsxTableView::Load(const QString& path) {
    // The path is kept even when reading fails, so the button can still open the file.
    m_strPath = path;
    CAmXlsxSheetReader sheet;
    m_strReason.clear();
    if (!sheet.Read(path, &m_strReason)) {
        // Clears the model so that no earlier sheet stays behind the unavailable page.
        m_pModel->Clear();
        m_pReasonLabel->setText(m_strReason);
        setCurrentWidget(m_pUnavailable);
        return false;
    }
    m_pModel->Set(sheet);
    m_pTable->scrollToTop();
    setCurrentWidget(m_pTable);
    return true;
}

// Which page shows is set only by Load, so this tells whether the last load succeeded.
bool CAmXlsxTableView::IsAvailable() const {
    return currentWidget() == m_pTable;
}

QString CAmXlsxTableView::TabSeparatedText(bool selectionOnly) const {
    if (!IsAvailable())
        return QString();
    int top = 0;
    int left = 0;
    int bottom = m_pModel->rowCount() - 1;
    int right = m_pModel->columnCount() - 1;
    // Copies the bounding rectangle of the selection; with ContiguousSelection that rectangle is
    // the selection itself.
    if (selectionOnly) {
        const QModelIndexList selected = m_pTable->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return QString();
        top = bottom = selected.first().row();
        left = right = selected.first().column();
        for (const QModelIndex& index : selected) {
            top = std::min(top, index.row());
            bottom = std::max(bottom, index.row());
            left = std::min(left, index.column());
            right = std::max(right, index.column());
        }
    }
    // Cells are split by tabs and rows end with a newline; empty cells inside the rectangle keep
    // their place.
    QString text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            if (column > left)
                text += u'\t';
            text += m_pModel->Cell(row, column);
        }
        text += u'\n';
    }
    return text;
}

void CAmXlsxTableView::Copy() const {
    // Without a selection, the whole sheet is copied.
    const bool selection = m_pTable->selectionModel()->hasSelection();
    QApplication::clipboard()->setText(TabSeparatedText(selection));
}

std::unique_ptr<QTextDocument> CAmXlsxTableView::PrintDocument() const {
    // Gives no document for an unavailable or empty sheet.
    if (!IsAvailable() || m_pModel->rowCount() == 0 || m_pModel->columnCount() == 0)
        return nullptr;
    auto document = std::make_unique<QTextDocument>();
    QFont font = document->defaultFont();
    font.setPointSize(8);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    QTextTableFormat format;
    format.setBorder(0.5);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    format.setHeaderRowCount(0);
    // One table cell per model cell; empty cells are left blank rather than filled with empty
    // text.
    QTextTable* table = cursor.insertTable(m_pModel->rowCount(), m_pModel->columnCount(), format);
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        for (int column = 0; column < m_pModel->columnCount(); ++column) {
            const QString text = m_pModel->Cell(row, column);
            if (!text.isEmpty())
                table->cellAt(row, column).firstCursorPosition().insertText(text);
        }
    }
    return document;
}
