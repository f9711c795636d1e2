/*
 * Builds the small dialog that asks for the name of a quick configuration or quick style file. Its
 * label, name field and buttons each carry an "amId" property holding their control id; after exec
 * returns Accepted, Name gives the text typed in.
 */
#include "app/window/QuickConfigDialog.h"

#include "app/window/DialogIds.h"
#include "model/Globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CQuickConfigDialog::CQuickConfigDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(IDD_QUICK_CONFIG));
    setWindowTitle(Globals().Text(IDS_QUICK_CONFIG_TITLE));
    m_pText = new QLabel(Globals().Text(IDC_QUICK_CONFIG_TEXT), this);
    // Plain text, so the label shows the message from the globals literally, without reading it as
    // markup.
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setWordWrap(true);
    m_pText->setProperty("amId", IDC_QUICK_CONFIG_TEXT);
    m_pName = new QLineEdit(this);
    m_pName->setProperty("amId", IDC_QUICK_CONFIG_NAME);
    m_pOk = new QPushButton(Globals().Text(IDC_QUICK_CONFIG_OK), this);
    m_pOk->setProperty("amId", IDC_OK);
    // As the default button, Enter in the name field accepts the dialog.
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(Globals().Text(IDC_QUICK_CONFIG_CANCEL), this);
    m_pCancel->setProperty("amId", IDC_CANCEL);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pText);
    layout->addWidget(m_pName);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

QString CQuickConfigDialog::Name() const {
    return m_pName->text();
}
