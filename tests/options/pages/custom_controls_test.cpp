/*
 * Tests two custom option-page controls through real widget events: a label that opens its own
 * text as a link, and a font dialog with a colour button. Link opening is observed by registering
 * a text browser as the desktop URL handler for several schemes, so each click's URL lands in a
 * list instead of reaching the desktop; the handlers are removed at the end. The font dialog test
 * drives the nested modal colour picker from zero-delay timers, because clicking the colour button
 * blocks in the picker's modal loop until it is accepted or rejected.
 */
#include "options/pages/FontDialog.h"
#include "options/pages/StaticText.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFontComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

namespace {

// Receives the addresses the desktop services would open: a text browser's setSource slot stands in for
// the desktop's handler.
struct UrlCatcher {
    UrlCatcher() {
        // openUrl calls setSource on the registered handler, which emits sourceChanged, so every
        // opened address is appended here in order.
        QObject::connect(&browser, &QTextBrowser::sourceChanged, [this](const QUrl& url) { urls << url; });
    }
    QTextBrowser browser;
    QList<QUrl> urls;
};

// A label whose text begins with "http://" opens it on a click; other texts, capitals and other schemes
// open nothing.
TEST(StaticText, OnlyHttpTextsOpenOnAClick) {
    TestApp();
    UrlCatcher catcher;
    // Every scheme used by the cases goes to the catcher, so a label that opened https, ftp or
    // file text would be recorded and fail the case instead of launching anything.
    for (const char* scheme : {"http", "https", "ftp", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher.browser, "setSource");
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        {"http://example.org/a?b=1", true},
        {"HTTP://example.org/", false},
        {"https://example.org/", false},
        {"ftp://example.org/", false},
        {"example.org", false},
        {"http://x.org/$(touch /tmp/no)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both the list and the browser are reset per case so one case's URL cannot show up in the
        // next.
        catcher.urls.clear();
        catcher.browser.clear();
        CAmStatic label(QString::fromLatin1(c.text));
        // Sized and shown so that the click point (5, 10) falls inside the label.
        label.resize(200, 20);
        label.show();
        EXPECT_EQ(label.IsLink(), c.opens);
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 10));
        if (c.opens) {
            ASSERT_EQ(catcher.urls.size(), 1);
            // The URL must equal the whole text, query string and shell-like characters included,
            // so the label passes its text through unchanged.
            EXPECT_EQ(catcher.urls.first(), QUrl(QString::fromLatin1(c.text)));
        } else {
            EXPECT_TRUE(catcher.urls.isEmpty());
        }
    }
    for (const char* scheme : {"http", "https", "ftp", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The font dialog gives back the font chosen and the colour picked with its colour button.
TEST(FontDialog, ReturnsTheChosenFontAndColour) {
    TestApp();
    QFont start(QStringLiteral("DejaVu Sans"), 10);
    CAmFontDialog dialog(start, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(dialog.Color(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(dialog.SelectedFont().pointSize(), 10);
    // The spin box findChild returns sets the point size; 14 is read back below through
    // SelectedFont.
    dialog.findChild<QSpinBox*>()->setValue(14);
    QPushButton* colour = dialog.ColorButton();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->objectName(), QStringLiteral("c1527"));
    const QColor chosen(0x0A, 0x7E, 0xBA);
    bool answered = false;
    // Queued before the click: colour->click() blocks in the picker's modal loop, so this timer
    // fires inside it, waits up to 5 s for the picker to be the active modal widget, checks it
    // opened on the dialog's grey, then picks the colour and accepts.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QColorDialog*>(QApplication::activeModalWidget()); },
                              5000);
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        EXPECT_EQ(picker->currentColor(), QColor(0x80, 0x80, 0x80));
        picker->setCurrentColor(chosen);
        picker->accept();
        answered = true;
    });
    colour->click();
    // Stays false if the picker never appeared, so the test stops here instead of comparing an
    // unchanged colour.
    ASSERT_TRUE(answered);
    EXPECT_EQ(dialog.Color(), chosen);
    // The swatch shows it at once.
    const QImage swatch = colour->icon().pixmap(colour->iconSize()).toImage();
    // The button icon is rendered at its icon size and its centre pixel sampled, proving the
    // swatch was redrawn with the new colour.
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), chosen);
    const QFont font = dialog.SelectedFont();
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_EQ(font.family(), dialog.findChild<QFontComboBox*>()->currentFont().family());

    // Cancelling the colour dialog keeps the colour.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QColorDialog*>(QApplication::activeModalWidget()); },
                              5000);
        // Red is set and then rejected, so the dialog must keep the colour chosen before.
        if (auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            picker->setCurrentColor(Qt::red);
            picker->reject();
        }
    });
    colour->click();
    EXPECT_EQ(dialog.Color(), chosen);
}

} // namespace
