#pragma once

#include <QString>

enum class MessageIcon { Error, Information, Warning };

// Every message box of the program goes through here. Without a display (a command-line run with no
// window) the message goes to standard error as "ambrelon: <caption>: <text>".
void SetMessagesToStandardError(bool toStandardError);
bool MessagesToStandardError();

// Shows a message; the caption is "Error" for errors unless one is given.
void AmMessageBox(const QString& text, MessageIcon icon, const QString& caption = QString());

// Closes the message boxes that are open, as if each had been answered (a stop signal ends the waits).
void CloseMessageBoxes();
