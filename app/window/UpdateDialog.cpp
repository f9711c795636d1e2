/*
 * Builds the update offer as a modal dialog and hooks it into the update check. The current and
 * the new version stand in a two-column grid, the change list sits in a read-only box, and the Yes
 * and No buttons end the dialog with the check's own answer codes. Every label, the change box and
 * both buttons carry their dialog id in the "amId" property. ShowUpdateCheckInWindow sets the
 * check's two callbacks: one runs this dialog over the window and returns its result, and one
 * hands an address to the desktop opener.
 */
#include "app/window/UpdateDialog.h"

#include "app/window/DesktopOpen.h"
#include "app/window/DialogIds.h"
#include "model/Globals.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts from the table and from the server are shown as they are, never as markup.
QLabel* PlainLabel(const QString& text, int id, QWidget* parent) {
    // The label is created with the dialog as its parent, so the dialog deletes it.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setProperty("amId", id);
    return label;
}

} // namespace

CUpdateDialog::CUpdateDialog(const QString& version, const QString& changes, QWidget* parent)
    : QDialog(parent) {
    // The object name is the dialog id written as decimal text.
    setObjectName(QString::number(IDD_UPDATE));
    setWindowTitle(Globals().Text(IDD_UPDATE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(Globals().Text(IDC_UPDATE_INTRO), IDC_UPDATE_INTRO, this));
    auto* versions = new QGridLayout;
    versions->addWidget(PlainLabel(Globals().Text(IDC_UPDATE_CURRENT_LABEL), IDC_UPDATE_CURRENT_LABEL, this),
                        0, 0);
    versions->addWidget(PlainLabel(QStringLiteral(AM_VERSION), IDC_UPDATE_CURRENT, this), 0, 1);
    versions->addWidget(PlainLabel(Globals().Text(IDC_UPDATE_NEW_LABEL), IDC_UPDATE_NEW_LABEL, this), 1, 0);
    m_pNewVersion = PlainLabel(version, IDC_UPDATE_NEW, this);
    versions->addWidget(m_pNewVersion, 1, 1);
    // Only the value column stretches, so the labels keep their width and the version text takes
    // the rest.
    versions->setColumnStretch(1, 1);
    layout->addLayout(versions);
    layout->addWidget(PlainLabel(Globals().Text(IDC_UPDATE_CHANGES_LABEL), IDC_UPDATE_CHANGES_LABEL, this));
    m_pChanges = new QPlainTextEdit(this);
    m_pChanges->setProperty("amId", IDC_UPDATE_CHANGES);
    m_pChanges->setReadOnly(true);
    m_pChanges->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pChanges->setPlainText(changes);
    m_pChanges->setMinimumSize(450, 150);
    // With stretch factor 1 the change box takes any height gained on resize, and it never shrinks
    // below 450 by 150.
    layout->addWidget(m_pChanges, 1);
    auto* question = PlainLabel(Globals().Text(IDC_UPDATE_QUESTION), IDC_UPDATE_QUESTION, this);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* yes = new QPushButton(Globals().Text(IDS_BUTTON_YES), this);
    yes->setProperty("amId", static_cast<int>(Yes));
    // As the default button, Yes answers Enter.
    yes->setDefault(true);
    auto* no = new QPushButton(Globals().Text(IDS_BUTTON_NO), this);
    no->setProperty("amId", static_cast<int>(No));
    buttons->addWidget(yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    // done() makes exec() return the answer code; a dialog closed with Escape or the title bar
    // returns QDialog::Rejected (0), which is neither answer.
    connect(yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(no, &QPushButton::clicked, this, [this] { done(No); });
}

void ShowUpdateCheckInWindow(CAmUpdateCheck& check, QWidget* window) {
    // A QPointer is captured: if the window is gone when the check asks, the pointer is null and
    // the dialog opens without a parent.
    check.m_showDialog = [parent = QPointer<QWidget>(window)](const QString& version,
                                                              const QString& changes) {
        CUpdateDialog dialog(version, changes, parent);
        return dialog.exec();
    };
    // The window closes once the page opened: the opener's answer is awaited.
    check.m_openUrl = [](const QUrl& url) {
        // The FullyEncoded address passes its percent-encoded bytes on unchanged; the callback is
        // true when the opener returns an empty text.
        return WaitForDesktopOpener(url.toString(QUrl::FullyEncoded)).isEmpty();
    };
}
