#include "app/window/QuickConfigDialog.h"

#include "model/Globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CQuickConfigDialog::CQuickConfigDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("1545"));
    setWindowTitle(QStringLiteral("Quick configuration name"));
    m_pText = new QLabel(Globals().Text(1580), this);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setWordWrap(true);
    m_pText->setProperty("amId", 1580);
    m_pName = new QLineEdit(this);
    m_pName->setProperty("amId", 1578);
    m_pOk = new QPushButton(Globals().Text(1581), this);
    m_pOk->setProperty("amId", 1);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(Globals().Text(1582), this);
    m_pCancel->setProperty("amId", 2);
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
