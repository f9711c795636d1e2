#include "options/model/OptionTable.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Pages whose every control a command line can set; the column pages' width boxes are set in the window.
bool Documented(const OptionDef& def) {
    switch (def.page) {
    case OptionPage::ColumnOrder:
    case OptionPage::FolderPane:
        return false;
    case OptionPage::StandardColumns:
    case OptionPage::DocumentColumns:
    case OptionPage::MultimediaColumns:
    case OptionPage::OtherColumns:
        return def.kind == OptionKind::CheckBox || def.kind == OptionKind::ThreeState;
    default:
        return def.kind != OptionKind::Record && def.kind != OptionKind::ColumnList;
    }
}

// Both manuals the build writes into the program folder name every option a command line can set, by
// its id, with its caption.
TEST(HelpManual, EveryOptionHasARow) {
    for (const char* name : {"Ambrelon.html", "Ambrelon-de.html"}) {
        const QString manual =
            QString::fromUtf8(ReadFile(QStringLiteral(AM_BIN_DIR) + u'/' + QLatin1String(name)));
        ASSERT_FALSE(manual.isEmpty()) << name;
        QStringList missing;
        for (const OptionDef& def : OptionTable()) {
            if (!Documented(def))
                continue;
            const QString row = QStringLiteral("<tr id=\"option-%1\"><td>%1</td><td>").arg(def.id);
            const qsizetype at = manual.indexOf(row);
            if (at < 0) {
                missing << QString::number(def.id);
                continue;
            }
            // A caption, or at least the values of a drop-down list.
            const QString rest = manual.mid(at + row.size(), 200);
            EXPECT_FALSE(rest.startsWith(QStringLiteral("</td><td></td>"))) << name << ": " << def.id;
        }
        EXPECT_TRUE(missing.isEmpty()) << name << ": no row for " << missing.join(u' ').toStdString();
    }
}

// The German manual's tables come from German.lng: a caption the language translates is German there.
TEST(HelpManual, GermanTablesAreTranslated) {
    const QString manual =
        QString::fromUtf8(ReadFile(QStringLiteral(AM_BIN_DIR) + QStringLiteral("/Ambrelon-de.html")));
    EXPECT_TRUE(manual.contains(QStringLiteral("<td>1411</td><td>Textdatei</td>")))
        << manual.left(300).toStdString();
    EXPECT_TRUE(manual.contains(QStringLiteral("lang=\"de\"")));
}

} // namespace
