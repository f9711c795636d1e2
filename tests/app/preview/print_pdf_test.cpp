/*
 * Prints listings through CRichOutputView and CHTMLayoutView into a PDF file and inspects the
 * result with the poppler tools: pdfinfo for the paper size, pdftotext for the words, their boxes
 * and every row, and pdftoppm for a grey page image in which FindFrame looks for the frame.
 * PrintTo installs a printer question that sets up PDF output with no dialog, so it must run
 * before OnUpdate is given the print hint. SetUp skips the test when any of the three tools is
 * missing.
 */
#include "app/core/AmbrelonDoc.h"
#include "app/core/MessageBox.h"
#include "app/window/ListingPrinter.h"
#include "app/window/preview/HTMLayoutView.h"
#include "app/window/preview/RichOutputView.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace {

// Enough rows to fill several pages, so page breaks are crossed and a second page exists for the
// frame check.
constexpr int kRows = 3000;

QString RowName(int i) {
    // Padded to five digits with zeros (7 gives row00007), so every name matches row\d{5} and none
    // is a prefix of another.
    return QStringLiteral("row%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The words of a PDF with their boxes (points) and the page size, as pdftotext -bbox gives them.
struct Word {
    double xMin, yMin, xMax, yMax;
    QString text;
};
struct BBox {
    double width = 0;
    double height = 0;
    std::vector<Word> words;
};

// Only the first page element gives the size, which is enough while all pages share one paper;
// words are gathered from all pages, their text left as pdftotext escaped it.
BBox ReadBBox(const QString& pdf) {
    BBox box;
    const QString html = QString::fromUtf8(
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    const auto p = page.match(html);
    // Without a page element the size stays zero.
    if (p.hasMatch()) {
        box.width = p.captured(1).toDouble();
        box.height = p.captured(2).toDouble();
    }
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        box.words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
    }
    return box;
}

// One page rendered in grey at 100 dots per inch: width, height and the pixels.
struct Grey {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    // One byte per pixel, rows laid end to end; values below 128 count as dark. Callers must keep
    // x and y inside width and height.
    bool Dark(int x, int y) const { return static_cast<unsigned char>(pixels.at(y * width + x)) < 128; }
};

Grey RenderPage(const QString& pdf, int page, const QString& folder) {
    const QString prefix = folder + QStringLiteral("/page");
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
             QStringLiteral("-gray"), pdf, prefix});
    Grey grey;
    const QByteArray pgm = ReadFile(prefix + QStringLiteral(".pgm"));
    // "P5\n<w> <h>\n255\n" and the bytes.
    const QList<QByteArray> header = pgm.left(64).split('\n');
    // A header with comment lines or a different layout is not parsed; an empty Grey comes back
    // instead.
    if (header.size() < 4 || header[0] != "P5")
        return grey;
    const QList<QByteArray> size = header[1].split(' ');
    grey.width = size.value(0).toInt();
    grey.height = size.value(1).toInt();
    // The three header lines plus their three newlines: "P5", "850 1100" and "255" give 2 + 8 + 3
    // + 3 = 16.
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    grey.pixels = pgm.mid(start);
    // A short pixel block would let Dark read past the end, so such a page is dropped to an empty
    // Grey.
    if (grey.pixels.size() < qsizetype(grey.width) * grey.height)
        grey = Grey();
    return grey;
}

// The distances of the first dark pixel from each edge, along the page's middle row and column.
struct Edges {
    int left = -1, top = -1, right = -1, bottom = -1;
};
// Each edge stays -1 when no dark pixel lies on its line, as for an empty Grey, where the loops
// never run.
Edges FindFrame(const Grey& g) {
    Edges e;
    const int row = g.height / 2;
    const int column = g.width / 2;
    for (int x = 0; x < g.width && e.left < 0; ++x)
        if (g.Dark(x, row))
            e.left = x;
    for (int x = g.width - 1; x >= 0 && e.right < 0; --x)
        if (g.Dark(x, row))
            e.right = g.width - 1 - x;
    for (int y = 0; y < g.height && e.top < 0; ++y)
        if (g.Dark(column, y))
            e.top = y;
    for (int y = g.height - 1; y >= 0 && e.bottom < 0; --y)
        if (g.Dark(column, y))
            e.bottom = g.height - 1 - y;
    return e;
}

class PrintPdf : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"}) {
            // GTEST_SKIP in SetUp skips the test body; TearDown still runs.
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " (poppler-utils) is not installed";
        }
        // Turned back off in TearDown so later tests see the default.
        SetMessagesToStandardError(true);
        m_pdf = m_dir.path() + QStringLiteral("/out.pdf");
    }
    void TearDown() override { SetMessagesToStandardError(false); }

    // Prints to the PDF file on the paper size without a dialog.
    void PrintTo(QPageSize::PageSizeId paper) {
        // The lambda captures this and reads m_pdf when it is called; returning true lets the
        // print go on, while returning false cancels it, as OtherHintsAndAnEmptyFileNameDoNothing
        // relies on.
        m_printer.SetAskPrinter([this, paper](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            printer.setPageSize(QPageSize(paper));
            return true;
        });
    }
    QString TextListing() const {
        // Starts with the UTF-8 byte order mark and ends lines with CR LF; each line holds a row
        // name, a file name and i * 37.
        QByteArray bytes = "\xEF\xBB\xBF";
        for (int i = 0; i < kRows; ++i)
            bytes += RowName(i).toUtf8() + "  name-" + QByteArray::number(i) + ".txt  " +
                     QByteArray::number(i * 37) + "\r\n";
        const QString path = m_dir.path() + QStringLiteral("/listing.txt");
        WriteFile(path, bytes);
        return path;
    }
    QString HtmlListing() const {
        QByteArray bytes = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                           "<h1>Listing</h1><table border=\"1\"><tr><th>Name</th><th>Size</th></tr>";
        for (int i = 0; i < kRows; ++i)
            bytes +=
                "<tr><td>" + RowName(i).toUtf8() + "</td><td>" + QByteArray::number(i * 37) + "</td></tr>";
        bytes += "</table></body></html>";
        const QString path = m_dir.path() + QStringLiteral("/listing.html");
        WriteFile(path, bytes);
        return path;
    }
    QString PdfInfo() const { return QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {m_pdf})); }
    // Every row of the listing once in the text of the whole PDF, and no line that is just a number.
    void ExpectEveryRowOnce() const {
        const QString text = QString::fromUtf8(
            RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_pdf, QStringLiteral("-")}));
        std::map<QString, int> seen;
        const QRegularExpression row(QStringLiteral("row\\d{5}"));
        for (auto it = row.globalMatch(text); it.hasNext();)
            ++seen[it.next().captured()];
        // The count of distinct names catches rows lost at a page break; the per-name count
        // catches rows printed twice.
        EXPECT_EQ(seen.size(), size_t(kRows));
        for (const auto& [name, count] : seen)
            EXPECT_EQ(count, 1) << name.toStdString();
        // MultilineOption makes ^ and $ match at every line, so any line of only digits and spaces
        // fails.
        const QRegularExpression number(QStringLiteral("^\\s*\\d+\\s*$"),
                                        QRegularExpression::MultilineOption);
        EXPECT_FALSE(number.match(text).hasMatch()) << "a page number was added";
    }

    // QApplication keeps a reference to argc, so these members come before m_app.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    QString m_pdf;
    CAmListingPrinter m_printer;
};

TEST_F(PrintPdf, TextViewHalfInchMarginsAndEveryRowOnce) {
    PrintTo(QPageSize::Letter);
    CRichOutputView view(m_printer);
    ASSERT_TRUE(view.OnUpdate(HINT_AM_PRINT_LISTING, TextListing()));
    // 612 x 792 points is letter paper, 8.5 by 11 inches at 72 points per inch.
    EXPECT_TRUE(PdfInfo().contains(QStringLiteral("612 x 792 pts (letter)"))) << PdfInfo().toStdString();
    ExpectEveryRowOnce();
    const BBox box = ReadBBox(m_pdf);
    ASSERT_FALSE(box.words.empty());
    // Starting at the page width lets any word lower it; the smallest xMin is where the text
    // begins.
    double left = box.width;
    for (const Word& w : box.words)
        left = std::min(left, w.xMin);
    // Half an inch is 36 points; one point of slack allows for glyph side bearings.
    EXPECT_NEAR(left, 36.0, 1.0);
    EXPECT_EQ(view.PendingAction(), 101);
}

TEST_F(PrintPdf, HtmlViewFrameAtTheMarginsOnEveryPage) {
    struct Case {
        QMarginsF margins;
        CAmListingPrinter::MarginUnit unit;
        QPageSize::PageSizeId paper;
        const char* size;
        double marginPoints;
    };
    // marginPoints is each margin in points: 1000 hundredths of a millimetre is 1 cm, or 72 / 2.54
    // ≈ 28.35 points, and 1000 thousandths of an inch is 72 points.
    const Case cases[] = {
        // The defaults: 1000 hundredths of a millimetre.
        {QMarginsF(1000, 1000, 1000, 1000), CAmListingPrinter::MarginUnit::HundredthMillimetre, QPageSize::A4,
         "595 x 842 pts (A4)", 72.0 / 2.54},
        // 1000 thousandths of an inch.
        {QMarginsF(1000, 1000, 1000, 1000), CAmListingPrinter::MarginUnit::ThousandthInch, QPageSize::Letter,
         "612 x 792 pts (letter)", 72.0},
    };
    const QString listing = HtmlListing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Removing the previous case's PDF keeps it from passing the checks if this print writes
        // nothing.
        QFile::remove(m_pdf);
        PrintTo(c.paper);
        CHTMLayoutView view(m_printer);
        view.SetMargins(c.margins, c.unit);
        ASSERT_TRUE(view.OnUpdate(HINT_AM_PRINT_LISTING, listing));
        const QString info = PdfInfo();
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.size))) << info.toStdString();
        ExpectEveryRowOnce();

        // All text inside the frame.
        const BBox box = ReadBBox(m_pdf);
        ASSERT_FALSE(box.words.empty());
        for (const Word& w : box.words) {
            // ASSERT stops at the first stray word instead of reporting thousands.
            ASSERT_GE(w.xMin, c.marginPoints) << w.text.toStdString();
            ASSERT_GE(w.yMin, c.marginPoints) << w.text.toStdString();
            ASSERT_LE(w.xMax, box.width - c.marginPoints) << w.text.toStdString();
            ASSERT_LE(w.yMax, box.height - c.marginPoints) << w.text.toStdString();
        }
        // The frame on the first and on a later page, at the margin from each edge of the paper.
        const double pixels = c.marginPoints * 100.0 / 72.0;
        for (int page : {1, 2}) {
            SCOPED_TRACE(page);
            const Edges e = FindFrame(RenderPage(m_pdf, page, m_dir.path()));
            // Two pixels of slack cover the rounding of the rendering.
            EXPECT_NEAR(e.left, pixels, 2.0);
            EXPECT_NEAR(e.top, pixels, 2.0);
            EXPECT_NEAR(e.right, pixels, 2.0);
            EXPECT_NEAR(e.bottom, pixels, 2.0);
        }
    }
}

TEST_F(PrintPdf, NoRoomToLayOutPrintsNothing) {
    PrintTo(QPageSize::A4);
    const QString listing = HtmlListing();
    CHTMLayoutView view(m_printer);
    // 15 cm on each side of a paper 21 cm wide.
    view.SetMargins(QMarginsF(15000, 1000, 15000, 1000), CAmListingPrinter::MarginUnit::HundredthMillimetre);
    // With no width left, OnUpdate returns false and no PDF file is created.
    EXPECT_FALSE(view.OnUpdate(HINT_AM_PRINT_LISTING, listing));
    EXPECT_FALSE(QFile::exists(m_pdf));
}

TEST_F(PrintPdf, OtherHintsAndAnEmptyFileNameDoNothing) {
    int asked = 0;
    // Counts each question and answers false, which cancels the print.
    m_printer.SetAskPrinter([&](QPrinter&, QWidget*) { return ++asked, false; });
    CRichOutputView view(m_printer);
    // An empty file name with the print hint succeeds without asking.
    EXPECT_TRUE(view.OnUpdate(HINT_AM_PRINT_LISTING, QString()));
    // A hint other than show or print neither asks nor loads the file.
    EXPECT_TRUE(view.OnUpdate(HINT_AM_COLLECT_OPTIONS, TextListing()));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(view.Text().isEmpty());
    EXPECT_TRUE(view.OnUpdate(HINT_AM_PRINT_LISTING, TextListing())); // cancelled: nothing printed
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(m_pdf));
}

} // namespace
