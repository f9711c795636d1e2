/*
 * Puts two splitters under keyboard control. Start saves both splitters' sizes and installs an
 * application-wide event filter. While active, the filter takes every key press and moves a
 * splitter or ends the mode. Finish removes the filter and, unless told to keep, restores the
 * saved sizes; the destructor removes a filter still installed.
 */
#include "app/window/SplitterKeyboardMove.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSplitter>

CAmSplitterKeyboardMove::CAmSplitterKeyboardMove(QSplitter* outer, QSplitter* inner, QObject* parent)
    : QObject(parent), m_pOuter(outer), m_pInner(inner) {}

CAmSplitterKeyboardMove::~CAmSplitterKeyboardMove() {
    if (m_bActive)
        QCoreApplication::instance()->removeEventFilter(this);
}

void CAmSplitterKeyboardMove::Start() {
    // A second Start is ignored, so the saved sizes stay those from before the first.
    if (m_bActive)
        return;
    m_outerSizes = m_pOuter->sizes();
    m_innerSizes = m_pInner->sizes();
    m_bActive = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void CAmSplitterKeyboardMove::Finish(bool keep) {
    m_bActive = false;
    QCoreApplication::instance()->removeEventFilter(this);
    if (!keep) {
        m_pOuter->setSizes(m_outerSizes);
        m_pInner->setSizes(m_innerSizes);
    }
}

void CAmSplitterKeyboardMove::Move(QSplitter* splitter, int delta) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2)
        return;
    // The first pane grows or shrinks; the second takes the difference. Neither goes below zero.
    const int total = sizes[0] + sizes[1];
    // Example: sizes 100 and 300 with delta -8 become 92 and 308; 5 and 395 become 0 and 400.
    // Panes after the second are untouched.
    sizes[0] = qBound(0, sizes[0] + delta, total);
    sizes[1] = total - sizes[0];
    splitter->setSizes(sizes);
}

bool CAmSplitterKeyboardMove::eventFilter(QObject* watched, QEvent* event) {
    if (!m_bActive)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
            Move(m_pOuter, -kStep);
            break;
        case Qt::Key_Right:
            Move(m_pOuter, kStep);
            break;
        case Qt::Key_Up:
            Move(m_pInner, -kStep);
            break;
        case Qt::Key_Down:
            Move(m_pInner, kStep);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Finish(true);
            break;
        case Qt::Key_Escape:
            Finish(false);
            break;
        default:
            break;
        }
        // Every key press is consumed, even one with no action.
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Key releases and shortcut overrides are consumed as well while the mode runs.
        return true;
    case QEvent::MouseButtonPress:
        Finish(true);
        // The click keeps the new sizes and is not consumed, so it still reaches its target.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
