#pragma once

#include <QLabel>

// A label of an option page or dialog. A text that begins with "http://" is a link: the hand cursor over
// it, and a click opens it with the desktop's handler (never through a shell).
class CAmStatic : public QLabel {
public:
    explicit CAmStatic(const QString& text = QString(), QWidget* parent = nullptr);

    bool IsLink() const;

protected:
    // The cursor is chosen on entry, so that it follows a text changed later (a language switch).
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
