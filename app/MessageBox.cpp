/*
 * Shows the program's messages either as Qt message boxes or as lines on standard error, as chosen
 * by one shared flag. SetMessagesToStandardError sets that flag at start-up; AmMessageBox reads it
 * on every call, and CloseMessageBoxes ends the boxes that are waiting for an answer.
 */
#include "app/MessageBox.h"

#include "model/Globals.h"

#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <cstdio>

namespace {

// Decided once at start-up, before any message can be shown.
std::atomic<bool> g_toStandardError{true};

// Errors take text 5028 from Globals and fall back to "Error" when that text is empty; every other
// icon gets the program name.
QString DefaultCaption(MessageIcon icon) {
    if (icon == MessageIcon::Error) {
        const QString text = Globals().Text(5028);
        return text.isEmpty() ? QStringLiteral("Error") : text;
    }
    return QStringLiteral("Ambrelon");
}

} // namespace

void SetMessagesToStandardError(bool toStandardError) {
    g_toStandardError = toStandardError;
}

bool MessagesToStandardError() {
    return g_toStandardError;
}

void CloseMessageBoxes() {
    // Without a QApplication there are no widgets, so there is nothing to close.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->done(QMessageBox::Cancel);
}

void AmMessageBox(const QString& text, MessageIcon icon, const QString& caption) {
    const QString title = caption.isEmpty() ? DefaultCaption(icon) : caption;
    // Standard error is also used when no QApplication exists, so no widget is made without widget
    // support.
    if (g_toStandardError || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The program's name leads the line; a caption that is the name too is not repeated.
        const bool named = title.compare(QLatin1String("ambrelon"), Qt::CaseInsensitive) == 0;
        const QByteArray line = (named ? QStringLiteral("ambrelon: %1\n").arg(text)
                                       : QStringLiteral("ambrelon: %1: %2\n").arg(title, text))
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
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
}
