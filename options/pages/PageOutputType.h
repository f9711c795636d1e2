#pragma once

#include "options/pages/OptionPage.h"

#include <functional>

// The Output type page: what a listing run writes (text, HTML, CSV, a database table or an XLSX
// workbook) and the options of each kind. Its "..." button picks an ODBC data source.
class CPageOutputType : public CAmOptionPage {
public:
    // Runs the data-source picker; true with the completed connection string when the user connected.
    using PickDataSource = std::function<bool(QWidget* parent, QString& connectionString)>;

    explicit CPageOutputType(CAmOptionPages& pages, QWidget* parent = nullptr);
    // Tests put another picker in place of the dialog.
    void SetDataSourcePicker(PickDataSource pick) { m_pick = std::move(pick); }

private:
    void OnBrowseDataSource();

    PickDataSource m_pick;
};
