#pragma once

#include <QFileDialog>
#include <QString>

class QCheckBox;

// The "Save listing" dialog: the output type's file filter, its extension added to a name typed without
// one, and the box "Open listing file after creation" (1517) below the file view.
class CAmSaveListingDialog : public QFileDialog {
public:
    // outputType: any but the database type, which writes no file; proposedName: the initial file name.
    CAmSaveListingDialog(QWidget* parent, int outputType, const QString& proposedName,
                         bool openAfterCreation);

    QCheckBox* OpenAfterCreationBox() const { return m_pOpenBox; }

    // Shows the dialog: the chosen path, empty when cancelled. On OK openAfterCreation takes the box's state.
    static QString Ask(QWidget* parent, int outputType, const QString& proposedName, int& openAfterCreation);

private:
    QCheckBox* m_pOpenBox;
};
