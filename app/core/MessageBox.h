#pragma once

#include <QString>

enum class MessageIcon { Error, Information, Warning };

// Every message box of the program goes through here. Without a display (a command-line run with no
// window) the message goes to standard error as "ambrelon: <caption>: <text>".
void SetMessagesToStandardError(bool toStandardError);

// How a window shows a message box and closes the open ones; installed by the window layer. Without one,
// or when show returns false (no widget application), the message goes to standard error.
struct MessageBoxShower {
    bool (*show)(const QString& title, const QString& text, MessageIcon icon) = nullptr;
    void (*closeAll)() = nullptr;
};
void SetMessageBoxShower(MessageBoxShower shower);

// Shows a message; the caption is "Error" for errors unless one is given.
void AmMessageBox(const QString& text, MessageIcon icon, const QString& caption = QString());

// Closes the message boxes that are open, as if each had been answered (a stop signal ends the waits).
void CloseMessageBoxes();
