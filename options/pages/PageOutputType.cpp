/*
 * Builds the Output type page from its item table, then adjusts widgets that Build created. It
 * wraps the password note, gives the database grid's spare width to column 0, narrows the "..."
 * button and wires it to the browse handler. The handler calls m_pick at click time, so a picker
 * swapped in after construction is the one used. A connection string the picker returns is written
 * into the option state and reported as a change of IDC_CONNECTION_STRING.
 */
#include "options/pages/PageOutputType.h"

#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/DataSourceDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Ids looked up again after Build, to reach the button and the group's layout.
constexpr int kBrowseDataSource = 1591;
constexpr int kDatabaseGroup = 1586;
// The note on passwords: a label with an id of its own, so that a language translates it (its text holds
// no "=", which a language file could not translate).
constexpr int kPasswordNote = 1731;

// Column() splits the table into two columns, and Stretch() closes each column. The second column
// holds only the database group.
const PageItem kItems[] = {
    Group(1468, u"Output type"),
    Ctl(IDC_TYPE_TEXT, u"Text file", FeedsRule),
    Ctl(IDC_TYPE_HTML, u"HTML file", FeedsRule),
    Ctl(IDC_TYPE_CSV, u"CSV file", FeedsRule),
    Ctl(IDC_TYPE_DATABASE, u"Database", FeedsRule),
    Ctl(IDC_TYPE_EXCEL, u"Microsoft Excel", FeedsRule),
    Label(1491, u"Encoding:", 0, IDC_ENCODING),
    Ctl(IDC_ENCODING, u"ANSI\nUTF-8\nUTF-16", SameRow),
    EndGroup(),
    Group(1551, u"Text options"),
    Ctl(IDC_AUTO_WIDTHS, u"Auto column widths", FeedsRule),
    Ctl(IDC_WRAP_COLUMNS, u"Wrap columns"),
    EndGroup(),
    Group(1474, u"CSV options"),
    Label(1423, u"Separator:", 0, IDC_CSV_TAB),
    Ctl(IDC_CSV_SEPARATOR, nullptr, SameRow),
    Ctl(IDC_CSV_TAB, u"Tab", SameRow | FeedsRule),
    EndGroup(),
    Stretch(),
    Column(),
    Group(kDatabaseGroup, u"Database options"),
    Label(1588, u"Connection string:", FullRow, IDC_CONNECTION_STRING),
    Ctl(IDC_CONNECTION_STRING),
    Button(kBrowseDataSource, u"...", SameRow, IDC_CONNECTION_STRING),
    Label(kPasswordNote,
          u"A password in the connection string (the PWD keyword) is stored in the configuration file, which "
          u"then only you may read; a data source (the DSN keyword) keeps it in ~/.odbc.ini instead.",
          FullRow),
    Label(1589, u"Table name:", FullRow, IDC_TABLE_NAME),
    Ctl(IDC_TABLE_NAME, nullptr, FullRow),
    Ctl(IDC_DROP_TABLE, u"Drop table before creation", FullRow),
    Ctl(IDC_DO_NOT_CREATE_TABLE, u"Do not create table", FullRow),
    Ctl(IDC_FOLDER_INFORMATION, u"Include folder information", FullRow),
    EndGroup(),
    Stretch(),
};

// The default picker is a modal dialog. Only an accepted dialog overwrites connectionString and
// returns true; any other result leaves it untouched.
bool RunDataSourceDialog(QWidget* parent, QString& connectionString) {
    CAmDataSourceDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    connectionString = dialog.ConnectionString();
    return true;
}

} // namespace

CPageOutputType::CPageOutputType(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::OutputType, parent), m_pick(RunDataSourceDialog) {
    Build(kItems);
    // The password note is a plain label: it wraps and follows no rule.
    if (auto* note = qobject_cast<QLabel*>(Control(kPasswordNote)))
        note->setWordWrap(true);
    // The connection string takes the width the "..." button leaves.
    if (QWidget* group = Control(kDatabaseGroup)) {
        // The layout is adjusted only when the group really has a grid. A stretch of 1 on column 0
        // against 0 on column 8 gives all spare width to column 0.
        if (auto* grid = qobject_cast<QGridLayout*>(group->layout())) {
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(8, 0);
        }
    }
    if (auto* browse = ControlAs<QPushButton>(kBrowseDataSource)) {
        // The cap is the text advance of "..." plus 24 pixels. For example, an advance of 12 gives
        // a maximum width of 36.
        browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        connect(browse, &QPushButton::clicked, this, &CPageOutputType::OnBrowseDataSource);
    }
    ShowValues();
    ApplyEnabling();
}

void CPageOutputType::OnBrowseDataSource() {
    QString connectionString;
    // Cancelled or failed: the string stays as it was.
    if (!m_pick(this, connectionString))
        return;
    // The state takes the new string before the change is reported for that id.
    State().SetValue(IDC_CONNECTION_STRING, connectionString);
    ReportChange(IDC_CONNECTION_STRING);
}
