/*
 * Logs a failure as a GLib warning, and also shows it as a high-priority notification when a
 * registered default application exists; the fixed id lets each new error replace the one shown
 * before.
 */
#include "shellext/ErrorReport.h"

#include "shellext/Utf8Text.h"

#include <gio/gio.h>

void ReportError(const std::string& message) {
    const std::string text = Utf8Text::Valid(message);
    g_warning("%s", text.c_str());
    GApplication* application = g_application_get_default();
    if (!application || !g_application_get_is_registered(application))
        return;
    GNotification* notification = g_notification_new("Error");
    g_notification_set_body(notification, text.c_str());
    g_notification_set_priority(notification, G_NOTIFICATION_PRIORITY_HIGH);
    g_application_send_notification(application, "ambrelon-ext-error", notification);
    g_object_unref(notification);
}
