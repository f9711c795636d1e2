#include "app/window/AboutDlg.h"

#include "model/Globals.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// __DATE__ as "Mmm dd yyyy".
struct BuildDate {
    QString month, day, year;
};

// The compiler pads a day below 10 with a space, so mid(4, 2) gives " 7" and trimming leaves "7";
// the year starts at index 7.
BuildDate SplitBuildDate(const QString& date) {
    BuildDate parts;
    parts.month = date.left(3);
    parts.day = date.mid(4, 2).trimmed();
    parts.year = date.mid(7).trimmed();
    return parts;
}

// A folder with a listing sheet in front of it.
QPixmap AboutPicture() {
    // 64 by 64 pixels, transparent outside the drawing.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath folder;
    // The folder's outline, its tab rising on the left.
    folder.moveTo(4, 14);
    folder.lineTo(24, 14);
    folder.lineTo(29, 20);
    folder.lineTo(60, 20);
    folder.lineTo(60, 56);
    folder.lineTo(4, 56);
    folder.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 20), 2));
    p.setBrush(QColor(240, 190, 60));
    p.drawPath(folder);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    // The sheet reaches past the folder's lower edge, at 56, to 60.
    p.drawRect(QRectF(18, 26, 30, 34));
    p.setPen(QPen(QColor(40, 90, 180), 2));
    // Five ruled lines, 5 px apart, from 33 to 53.
    for (int y = 33; y <= 53; y += 5)
        p.drawLine(QPointF(22, y), QPointF(44, y));
    return pixmap;
}

// A line as high as its font and as what it draws: accents over capitals (the dots of "\u00DC") reach above
// the font's ascent, and the label makes room for them instead of cutting them off.
void FitLineToInk(QLabel* label, const QString& shown) {
    const QFontMetrics metrics(label->font());
    const QRect ink = metrics.boundingRect(shown);
    // ink.top() is negative above the baseline; e.g. ascent 11 and ink top -13 give 2 px of extra
    // room above.
    const int above = std::max(0, -ink.top() - metrics.ascent());
    // QRect's bottom is inclusive, hence the +1.
    const int below = std::max(0, ink.bottom() + 1 - metrics.descent());
    label->setContentsMargins(0, above, 0, below);
    label->setMinimumHeight(metrics.ascent() + metrics.descent() + above + below);
}

} // namespace

QString CAboutDlg::VersionLine(const QString& buildDate, const QLocale& locale) {
    const BuildDate d = SplitBuildDate(buildDate);
    // Parsed in the C locale, so that the English month abbreviation reads the same whatever the
    // user's locale is.
    const QDate date =
        QLocale::c().toDate(d.day + u' ' + d.month + u' ' + d.year, QStringLiteral("d MMM yyyy"));
    // A date the compiler did not write stays as it was written.
    const QString shown = date.isValid() ? locale.toString(date, Globals().Text(IDS_ABOUT_DATE_FORMAT))
                                         : d.day + u' ' + d.month + u' ' + d.year;
    return Globals().Text(IDS_ABOUT_VERSION).arg(QStringLiteral(AM_VERSION), shown);
}

QString CAboutDlg::MakerLine(const QString& buildDate) {
    // The year comes from the build date.
    return QStringLiteral("Copyright \u00A9 Morvane, ") + SplitBuildDate(buildDate).year;
}

CAboutDlg::CAboutDlg(const QString& homePage, const QString& translatorPage, QWidget* parent,
                     const QLocale& locale)
    : QDialog(parent) {
    setWindowTitle(Globals().Text(IDS_ABOUT_TITLE));
    // The date of compilation, fixed into the program.
    const QString buildDate = QStringLiteral(__DATE__);

    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Ambrelon v2"), this);
    // The style hint picks a sans-serif font where Arial is missing.
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPointSize(14);
    title->setFont(titleFont);

    auto* version = new QLabel(VersionLine(buildDate, locale), this);
    auto* maker = new QLabel(MakerLine(buildDate), this);
    QList<QLabel*> lines = {title, version, maker};
    if (!translatorPage.isEmpty()) {
        auto* credit = new QLabel(Globals().Text(5020) + QLatin1Char(' ') + translatorPage, this);
        credit->setObjectName(QStringLiteral("translation"));
        lines << credit;
    }
    for (QLabel* label : lines) {
        // Plain text, so that a translation or a page name is never read as markup.
        label->setTextFormat(Qt::PlainText);
        FitLineToInk(label, label->text());
    }

    if (!homePage.isEmpty()) {
        auto* link = new QLabel(this);
        link->setObjectName(QStringLiteral("homePage"));
        link->setTextFormat(Qt::RichText);
        // The page is HTML-escaped for both the target and the shown text.
        link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">%2</a>")
                          .arg(homePage.toHtmlEscaped(), homePage.toHtmlEscaped()));
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        link->setOpenExternalLinks(true);
        // Fits the shown page name, not the markup.
        FitLineToInk(link, homePage);
        lines << link;
        m_pLink = link;
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    for (QLabel* label : lines)
        text->addWidget(label);
    text->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->addWidget(picture, 0, 0);
    grid->addLayout(text, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    grid->setHorizontalSpacing(16);
    setSizeGripEnabled(false);
}

void CAboutDlg::SetLinkOpener(std::function<void(const QString&)> opener) {
    // Without a home page there is no link, and the opener is dropped.
    if (!m_pLink)
        return;
    m_pLink->setOpenExternalLinks(false);
    // linkActivated is emitted only once external opening is off, which the line above ensures.
    connect(m_pLink, &QLabel::linkActivated, this, std::move(opener));
}
