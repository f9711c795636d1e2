#pragma once

#include "app/core/MessageBox.h"

#include <QStringList>

// The texts of the message boxes shown while collecting, in order; none reaches a window or standard error.
inline QStringList g_messages;

inline bool CollectMessage(const QString&, const QString& text, MessageIcon) {
    g_messages << text;
    return true;
}

// Collects from now on, with the texts collected before cleared.
inline void CollectMessages() {
    g_messages.clear();
    SetMessageBoxShower({&CollectMessage, nullptr});
    SetMessagesToStandardError(false);
}

// Message boxes go back to standard error.
inline void StopCollectingMessages() {
    SetMessageBoxShower({});
    SetMessagesToStandardError(true);
}
