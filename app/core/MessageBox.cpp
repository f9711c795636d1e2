/*
 * Routes every message either to an installed window layer or to standard error. The destination
 * switch and the shower are held in globals that later calls read.
 */
#include "app/core/MessageBox.h"

#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <atomic>
#include <cstdio>

namespace {

// Decided once at start-up, before any message can be shown.
std::atomic<bool> g_toStandardError{true};
MessageBoxShower g_shower;

QString DefaultCaption(MessageIcon icon) {
    if (icon == MessageIcon::Error) {
        // An empty string-table entry falls back to a fixed caption.
        const QString text = Globals().Text(5028);
        return text.isEmpty() ? QStringLiteral("Error") : text;
    }
    return QStringLiteral("Ambrelon");
}

} // namespace

void SetMessagesToStandardError(bool toStandardError) {
    g_toStandardError = toStandardError;
}

void SetMessageBoxShower(MessageBoxShower shower) {
    g_shower = shower;
}

void CloseMessageBoxes() {
    if (g_shower.closeAll)
        g_shower.closeAll();
}

void AmMessageBox(const QString& text, MessageIcon icon, const QString& caption) {
    const QString title = caption.isEmpty() ? DefaultCaption(icon) : caption;
    // Standard error is used when messages are directed there, when no shower is installed, or
    // when show declines.
    if (g_toStandardError || !g_shower.show || !g_shower.show(title, text, icon)) {
        // The program's name leads the line; a caption that is the name too is not repeated.
        const bool named = title.compare(QLatin1String("ambrelon"), Qt::CaseInsensitive) == 0;
        // An Information message with no caption prints "ambrelon: text"; an Error with caption
        // "Error" prints "ambrelon: Error: text".
        const QByteArray line =
            ShowUndecodableBytes(named ? QStringLiteral("ambrelon: %1\n").arg(text)
                                       : QStringLiteral("ambrelon: %1: %2\n").arg(title, text))
                .toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}
