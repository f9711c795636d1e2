/*
 * Prints a text document on a paged device with margins measured from the paper's edges.
 * PrintableRect turns the margins in inches into a device-pixel rectangle, and no margin is
 * allowed to be smaller than the printer's unprintable border. Print lays out a clone of the
 * document at screen resolution, with pages the size of that rectangle scaled down. It then draws
 * each page translated to the rectangle and scaled up to the printer's resolution, with an
 * optional frame. Documents without child frames are drawn line by line, and all others through
 * the document layout. The page count, layout width and rectangle are kept for the caller to read.
 */
#include "app/window/preview/PageLoop.h"

#include "model/Globals.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

CAmPageLoop::CAmPageLoop(const QMarginsF& marginsInch, bool drawFrame)
    : m_margins(marginsInch), m_bFrame(drawFrame) {}

QRect CAmPageLoop::PrintableRect(const QRectF& paperPixels, const QMarginsF& minimumPixels,
                                 const QMarginsF& marginsInch, int resolution) {
    // Inches become rounded device pixels: 0.5 inch at 600 dpi is 300.
    const auto px = [resolution](double inch) { return std::lround(inch * resolution); };
    const double left = std::max<double>(px(marginsInch.left()), minimumPixels.left());
    const double top = std::max<double>(px(marginsInch.top()), minimumPixels.top());
    const double right =
        paperPixels.width() - std::max<double>(px(marginsInch.right()), minimumPixels.right());
    const double bottom =
        paperPixels.height() - std::max<double>(px(marginsInch.bottom()), minimumPixels.bottom());
    // Margins that meet or cross leave an empty rectangle, and Print then fails with "no room".
    if (right <= left || bottom <= top)
        return QRect();
    // A QRect built from two points includes both corners, hence the -1. For 8.5 inch paper at 600
    // dpi (5100 px) with half-inch margins, it runs from 300 to 4799, a width of 4500.
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

bool CAmPageLoop::Print(const QTextDocument& document, QPagedPaintDevice& device, QString* errorText) const {
    m_nPages = 0;
    m_nLayoutWidth = 0;
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    auto* printer = dynamic_cast<QPrinter*>(&device);
    // Full page puts the painter's origin at the paper's corner, which is where the margins are
    // measured from.
    if (printer)
        printer->setFullPage(true);
    const QPageLayout layout = device.pageLayout();
    const int resolution = printer ? printer->resolution() : device.logicalDpiX();
    const QRectF paper = layout.fullRectPixels(resolution);
    // The unprintable border of the printer (none on a PDF printer).
    QMarginsF minimum;
    // Only a native printer has an unprintable border; it is converted from points, so 18 pt at
    // 600 dpi gives 150 px.
    if (printer && printer->outputFormat() == QPrinter::NativeFormat) {
        QPageLayout points = layout;
        points.setUnits(QPageLayout::Point);
        minimum = points.minimumMargins() * (resolution / 72.0);
    }
    m_printable = PrintableRect(paper, minimum, m_margins, resolution);
    if (m_printable.isEmpty())
        return fail(Globals().Text(IDS_PRINT_NO_ROOM));

    // The layout is made at the screen's resolution and drawn scaled to the printer's.
    const int screenDpi = Globals().m_nScreenDpi > 0 ? Globals().m_nScreenDpi : 96;
    // At 600 dpi on a 96 dpi screen the scale is 6.25, so a 4500 px wide rectangle becomes a
    // layout 720 px wide.
    const double scale = double(resolution) / screenDpi;
    m_nLayoutWidth = int(m_printable.width() / scale);
    const double pageHeight = m_printable.height() / scale;
    if (m_nLayoutWidth <= 0 || pageHeight <= 1)
        return fail(Globals().Text(IDS_PRINT_NO_ROOM));
    // The clone takes the page size, so the document on screen keeps its own layout.
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setPageSize(QSizeF(m_nLayoutWidth, pageHeight));
    copy->documentLayout(); // lays out the pages
    const int pages = copy->pageCount();
    if (pages < 1)
        return fail(Globals().Text(IDS_PRINT_NO_LAYOUT));

    QPainter painter;
    if (!painter.begin(&device))
        return fail(Globals().Text(IDS_PRINT_NOT_STARTED));
    // A document of plain lines is drawn line by line, each line on the one page its top lies on: drawn
    // whole, a block that crosses a page break would stand (clipped) on both pages.
    const bool plain = copy->rootFrame()->childFrames().isEmpty();
    QTextBlock block = copy->begin();
    int lineIndex = 0;
    const auto drawLines = [&](double top, double bottom) {
        // block and lineIndex live outside the lambda, so each page goes on from the line where
        // the previous page stopped; lineIndex returns to 0 only when the loop moves to the next
        // block.
        for (; block.isValid(); block = block.next(), lineIndex = 0) {
            const QTextLayout* layout = block.layout();
            const QPointF origin = layout->position();
            for (; lineIndex < layout->lineCount(); ++lineIndex) {
                const QTextLine line = layout->lineAt(lineIndex);
                // A line whose top is at or below the page's bottom is left for the next page.
                if (origin.y() + line.y() >= bottom)
                    return;
                // Subtracting the page's top moves this slice of the layout to the top of the
                // sheet.
                line.draw(&painter, QPointF(origin.x(), origin.y() - top));
            }
        }
    };
    for (int page = 0; page < pages; ++page) {
        // A new sheet is started before every page except the first; the error names how many
        // pages were already printed.
        if (page > 0 && !device.newPage()) {
            painter.end();
            return fail(Globals().Text(IDS_PRINT_FAILED_AFTER).arg(page));
        }
        painter.save();
        painter.translate(m_printable.topLeft());
        painter.scale(scale, scale);
        const QRectF view(0, page * pageHeight, m_nLayoutWidth, pageHeight);
        painter.setClipRect(QRectF(0, 0, view.width(), view.height()));
        if (plain) {
            painter.setPen(Qt::black);
            drawLines(view.top(), view.bottom());
        } else {
            // A document with frames is drawn whole with this page shifted into view, and the clip
            // keeps only its slice.
            painter.translate(0, -view.top());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = view;
            // The text is black whatever the application's palette is.
            context.palette.setColor(QPalette::Text, Qt::black);
            copy->documentLayout()->draw(&painter, context);
        }
        painter.restore();
        if (m_bFrame) {
            // Lines along the printable rectangle's edges.
            QPen pen(Qt::black);
            // The frame is at least 1 device pixel wide, and 4 at 600 dpi.
            pen.setWidthF(std::max(1.0, resolution / 150.0));
            painter.setPen(pen);
            const QRectF r(m_printable);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topRight(), r.bottomRight());
            painter.drawLine(r.bottomRight(), r.bottomLeft());
            painter.drawLine(r.bottomLeft(), r.topLeft());
        }
    }
    // The page count is set only after every page was drawn.
    m_nPages = pages;
    if (!painter.end())
        return fail(Globals().Text(IDS_PRINTER_FAILED));
    return true;
}
