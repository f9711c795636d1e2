#include "options/pages/StaticText.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

CAmStatic::CAmStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

bool CAmStatic::IsLink() const {
    return text().startsWith(QStringLiteral("http://"), Qt::CaseSensitive);
}

void CAmStatic::enterEvent(QEnterEvent* event) {
    if (IsLink())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QLabel::enterEvent(event);
}

void CAmStatic::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so pressing and then dragging off opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && IsLink()) {
        QDesktopServices::openUrl(QUrl(text(), QUrl::StrictMode));
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
