#include "tests/app/main_frame_helpers.h"

#include "app/window/SaveListingDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace {

// "Save listing" with CSV output: the dialog's filter, the extension added to a bare name, and the box
// "Open listing file after creation" bound to the configuration (key 1517).
class SaveListingDialog : public MainFrameFixture {
protected:
    // Triggers Save listing and answers its dialog with answer; false when no dialog came.
    bool Save(const std::function<void(CAmSaveListingDialog&)>& answer) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            auto* dialog = dynamic_cast<CAmSaveListingDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            answer(*dialog);
        });
        m_frame->Action(ID_FILE_SAVE_AS)->trigger();
        return seen && WaitIdle();
    }
    // Types a file name and presses Save.
    void Accept(CAmSaveListingDialog& dialog, const QString& name) {
        dialog.setDirectory(m_dir.path());
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, public in QDialog
    }
};

TEST_F(SaveListingDialog, OffersTheTypeAddsItsExtensionAndKeepsTheBox) {
    QStringList filters;
    QString proposed;
    bool boxAtFirst = true;
    ASSERT_TRUE(Save([&](CAmSaveListingDialog& dialog) {
        filters = dialog.nameFilters();
        proposed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        boxAtFirst = dialog.OpenAfterCreationBox()->isChecked();
        dialog.OpenAfterCreationBox()->setChecked(true);
        Accept(dialog, QStringLiteral("x"));
    }));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.first(), QStringLiteral("CSV files (*.csv)"));
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".csv"))) << proposed.toStdString();
    EXPECT_FALSE(boxAtFirst); // the configuration's value: off
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/x")));
    QFile saved(m_dir.path() + QStringLiteral("/x.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("alpha.txt;6"));
    EXPECT_EQ(m_doc->m_config.m_bOpenAfterCreation, 1);
    // With the box ticked the listing is opened once written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(OpenArgumentsFile()); }, 5000));
    QFile opened(OpenArgumentsFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().trimmed(), saved.fileName().toLocal8Bit());

    // The box's state goes into the configuration file and comes back with it into the next dialog.
    const QString config = m_dir.path() + QStringLiteral("/saved.amc");
    ASSERT_TRUE(m_frame->SaveConfigurationAs(config));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\r\n1517=1\r\n"));
    m_doc->m_config.m_bOpenAfterCreation = 0;
    ASSERT_TRUE(m_frame->LoadConfiguration(config));
    EXPECT_EQ(m_doc->m_config.m_bOpenAfterCreation, 1);
    ASSERT_TRUE(WaitIdle());
    bool boxNext = false;
    ASSERT_TRUE(Save([&](CAmSaveListingDialog& dialog) {
        boxNext = dialog.OpenAfterCreationBox()->isChecked();
        dialog.OpenAfterCreationBox()->setChecked(false);
        Accept(dialog, QStringLiteral("y.txt")); // a name with an extension keeps it
    }));
    EXPECT_TRUE(boxNext);
    EXPECT_EQ(m_doc->m_config.m_bOpenAfterCreation, 0);
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/y.txt")));
}

TEST_F(SaveListingDialog, CancelWritesNothingAndKeepsTheOption) {
    m_doc->m_config.m_bOpenAfterCreation = 1;
    ASSERT_TRUE(Save([&](CAmSaveListingDialog& dialog) {
        dialog.OpenAfterCreationBox()->setChecked(false);
        dialog.reject();
    }));
    EXPECT_EQ(m_doc->m_config.m_bOpenAfterCreation, 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

// Each output type that writes a file offers its own filter and extension.
TEST(SaveListingDialogTypes, FilterAndExtensionFollowTheOutputType) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    const struct {
        int type;
        const char* filter;
        const char* suffix;
    } cases[] = {
        {OUTPUT_TEXT, "Text files (*.txt)", "txt"},
        {OUTPUT_HTML, "HTML files (*.html)", "html"},
        {OUTPUT_CSV, "CSV files (*.csv)", "csv"},
        {OUTPUT_XLSX, "XLSX files (*.xlsx)", "xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        CAmSaveListingDialog dialog(nullptr, c.type, QStringLiteral("Home"), false);
        EXPECT_EQ(dialog.nameFilters().value(0), QLatin1String(c.filter));
        EXPECT_EQ(dialog.defaultSuffix(), QLatin1String(c.suffix));
    }
}

} // namespace
