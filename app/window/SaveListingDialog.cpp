/*
 * Builds the "Save listing" dialog, Qt's own save dialog with the output type's filter, a default
 * suffix and an extra check box added to its grid layout. Ask runs it modally and returns both the
 * path and the box's state.
 */
#include "app/window/SaveListingDialog.h"

#include "model/FileFilter.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "options/model/OptionIds.h"

#include <QCheckBox>
#include <QGridLayout>

namespace {

// The text-table filter of an output type.
uint32_t FilterText(int outputType) {
    switch (outputType) {
    case OUTPUT_TEXT:
        return 5006;
    case OUTPUT_HTML:
        return 5005;
    case OUTPUT_CSV:
        return 5007;
    case OUTPUT_XLSX:
        return 5033;
    default:
        // Other output types give 0, and the constructor then sets no filter.
        return 0;
    }
}

} // namespace

CAmSaveListingDialog::CAmSaveListingDialog(QWidget* parent, int outputType, const QString& proposedName,
                                           bool openAfterCreation)
    : QFileDialog(parent) {
    // Qt's own dialog: a desktop's native one takes no box of ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    const uint32_t filter = FilterText(outputType);
    if (filter != 0)
        setNameFilter(QtFileFilter(Globals().Text(filter)));
    // mid(1) drops the leading dot, because setDefaultSuffix takes a bare suffix.
    setDefaultSuffix(GetOutputExtension(outputType).mid(1));
    selectFile(proposedName);

    m_pOpenBox = new QCheckBox(Globals().Text(IDS_OPEN_AFTER_CREATION), this);
    m_pOpenBox->setObjectName(QStringLiteral("c1517"));
    m_pOpenBox->setProperty("amId", IDC_OPEN_AFTER_CREATION);
    m_pOpenBox->setChecked(openAfterCreation);
    // The box becomes a new bottom row spanning all columns; if the layout is not a grid, the box
    // is not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_pOpenBox, grid->rowCount(), 0, 1, grid->columnCount());
}

QString CAmSaveListingDialog::Ask(QWidget* parent, int outputType, const QString& proposedName,
                                  int& openAfterCreation) {
    CAmSaveListingDialog dialog(parent, outputType, proposedName, openAfterCreation != 0);
    // On Cancel or with no file selected, openAfterCreation is left unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    openAfterCreation = dialog.OpenAfterCreationBox()->isChecked() ? 1 : 0;
    return dialog.selectedFiles().constFirst();
}
