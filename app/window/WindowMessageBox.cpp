/*
 * Plugs widget message boxes into the program's message layer as a pair: one function shows a box
 * with the matching icon, the other closes every visible box with Cancel. Both need a widget
 * QApplication; under the core application ShowBox returns false and shows nothing, and CloseBoxes
 * does nothing.
 */
#include "app/window/WindowMessageBox.h"

#include "app/core/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

bool ShowBox(const QString& title, const QString& text, MessageIcon icon) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    switch (icon) {
    case MessageIcon::Error:
        QMessageBox::critical(nullptr, title, text);
        break;
    case MessageIcon::Warning:
        QMessageBox::warning(nullptr, title, text);
        break;
    case MessageIcon::Information:
        QMessageBox::information(nullptr, title, text);
        break;
    }
    return true;
}

void CloseBoxes() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Only visible top-level QMessageBox windows are ended; other windows stay.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->done(QMessageBox::Cancel);
}

} // namespace

void InstallWindowMessageBoxes() {
    SetMessageBoxShower({ShowBox, CloseBoxes});
}
