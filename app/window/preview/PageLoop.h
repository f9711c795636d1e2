#pragma once

#include <QMarginsF>
#include <QRect>
#include <QString>

class QPainter;
class QPagedPaintDevice;
class QTextDocument;

// Prints a text document on a printer page by page: the document is laid out at the screen's resolution
// to the width of the printable rectangle and drawn scaled to the printer's, one page of the layout on
// each sheet. The printer is used full-page; the margins are measured from the paper's edges.
class CAmPageLoop {
public:
    // Margins in inches on each side (left, top, right, bottom).
    CAmPageLoop(const QMarginsF& marginsInch, bool drawFrame);

    // The printable rectangle in device pixels of a page of the given paper size and resolution: the
    // paper less the margins, each margin at least the printer's unprintable border.
    static QRect PrintableRect(const QRectF& paperPixels, const QMarginsF& minimumPixels,
                               const QMarginsF& marginsInch, int resolution);

    // Lays out a copy of the document for the printer and prints every page. False with errorText set when
    // the document cannot be laid out (no printable area left, no page) or painting fails; then nothing is
    // printed.
    bool Print(const QTextDocument& document, QPagedPaintDevice& printer, QString* errorText = nullptr) const;

    // The layout of the last Print: pages, layout width in screen pixels, printable rectangle.
    int PageCount() const { return m_nPages; }
    int LayoutWidth() const { return m_nLayoutWidth; }
    QRect Printable() const { return m_printable; }

private:
    QMarginsF m_margins;
    bool m_bFrame;
    mutable int m_nPages = 0;
    mutable int m_nLayoutWidth = 0;
    mutable QRect m_printable;
};
