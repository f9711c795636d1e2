/*
 * Puts tool tips on every widget below a root that carries an "amId" property: the text-table
 * entry for that id, headed by the control's own caption, as rich text. Switching off, or an id
 * with no text, clears the tip.
 */
#include "app/window/ControlToolTips.h"

#include "model/Globals.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

QString ControlText(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return QString();
}

void ApplyControlToolTips(QWidget* root, bool on) {
    if (!root)
        return;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant id = widget->property("amId");
        // Widgets without an id keep whatever tip they have.
        if (!id.isValid())
            continue;
        const QString body = Globals().Text(id.toUInt());
        if (!on || body.isEmpty()) {
            widget->setToolTip(QString());
            continue;
        }
        QString title = ControlText(widget);
        // Only the first "&" goes: "Save && &Close" becomes "Save & &Close".
        const qsizetype amp = title.indexOf(QLatin1Char('&'));
        if (amp >= 0)
            title.remove(amp, 1);
        // Rich text: Qt wraps it, and the title stands above the text as the tip's heading.
        QString tip = QStringLiteral("<p style='white-space:pre-wrap'>");
        if (!title.isEmpty())
            tip += QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>");
        tip += body.toHtmlEscaped() + QStringLiteral("</p>");
        widget->setToolTip(tip);
        // 20000 ms: the tip stays up 20 seconds.
        widget->setToolTipDuration(20000);
    }
}
