#pragma once

#include <QList>
#include <QObject>

class QSplitter;

// The "Split" command: the keyboard moves the two splitters of the main window. Left and Right move the
// outer one, Up and Down the inner one; Enter or a mouse click keeps the new positions, Escape puts the
// old ones back. While it runs, every key goes to it.
class CAmSplitterKeyboardMove : public QObject {
public:
    CAmSplitterKeyboardMove(QSplitter* outer, QSplitter* inner, QObject* parent = nullptr);
    ~CAmSplitterKeyboardMove() override;

    void Start();
    bool IsActive() const { return m_bActive; }

    static constexpr int kStep = 8; // pixels per key press

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(bool keep);
    static void Move(QSplitter* splitter, int delta);

    QSplitter* m_pOuter;
    QSplitter* m_pInner;
    QList<int> m_outerSizes;
    QList<int> m_innerSizes;
    bool m_bActive = false;
};
