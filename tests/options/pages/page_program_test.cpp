/*
 * Tests the program page's shell-integration box, which switches the file-manager extension as
 * soon as it is clicked. ProgramPage replaces the page's switch, state query and message sink with
 * lambdas that record each call. This lets tests force a failure and preset the extension's real
 * state. The last test instead uses the page's default switch against a temporary per-user config
 * folder, then restores the environment.
 */
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageProgram.h"
#include "shellext/state/ExtensionState.h"
#include "tests/options/tree/dirs_tree_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// The program page over its own state, with the extension's switch and messages under the test's hand.
struct ProgramPage {
    explicit ProgramPage(bool enabledAtStart = false) : enabled(enabledAtStart) {
        page.SetExtensionSwitch(
            [this](bool enable, std::string& error) {
                calls.push_back(enable);
                // On failure the stored state is not changed, so the box must return to the state
                // the query reports.
                if (!error_.empty()) {
                    error = error_;
                    return false;
                }
                enabled = enable;
                return true;
            },
            [this] { return enabled; }, [this](const QString& m) { messages.push_back(m); });
    }
    QAbstractButton* Box() const { return page.ControlAs<QAbstractButton>(IDC_SHELL_INTEGRATION); }

    // Members are initialised in declaration order, so the application exists before any widget.
    // The state and pages also exist before the page that uses them.
    QApplication& app = TestApp(); // before any widget
    CAmOptionState state;
    std::vector<int> notices;
    CAmOptionPages pages{state, [this](int id) { notices.push_back(id); }};
    CPageProgram page{pages};
    bool enabled;
    std::string error_;
    std::vector<bool> calls;
    std::vector<QString> messages;
};

TEST(ProgramPage, TheIntegrationBoxSwitchesTheExtensionAtOnce) {
    ProgramPage p;
    ASSERT_NE(p.Box(), nullptr);
    EXPECT_FALSE(p.Box()->isChecked());
    // A click calls the switch once with true. The box, the state and one notice then all follow
    // the new state.
    p.Box()->click();
    EXPECT_EQ(p.calls, std::vector<bool>{true});
    EXPECT_TRUE(p.enabled);
    EXPECT_TRUE(p.Box()->isChecked());
    EXPECT_EQ(p.state.Int(IDC_SHELL_INTEGRATION), 1);
    EXPECT_EQ(p.notices, std::vector<int>{IDC_SHELL_INTEGRATION});
    p.Box()->click();
    EXPECT_EQ(p.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(p.enabled);
    EXPECT_FALSE(p.Box()->isChecked());
    EXPECT_TRUE(p.messages.empty());
}

// Runs from both starting states. A failed switch puts the box back and leaves the state value as
// it was. It also sends one message carrying the error text.
TEST(ProgramPage, AFailedSwitchIsReportedAndTheBoxGoesBack) {
    for (const bool enabledAtStart : {false, true}) {
        SCOPED_TRACE(enabledAtStart);
        ProgramPage p(enabledAtStart);
        p.error_ = "/home/u/.config/ambrelon: Read-only file system";
        EXPECT_EQ(p.Box()->isChecked(), enabledAtStart);
        p.Box()->click();
        EXPECT_EQ(p.calls, std::vector<bool>{!enabledAtStart});
        EXPECT_EQ(p.Box()->isChecked(), enabledAtStart);
        EXPECT_EQ(p.state.Int(IDC_SHELL_INTEGRATION), enabledAtStart ? 1 : 0);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_TRUE(p.messages[0].contains(QStringLiteral("Read-only file system")));
        EXPECT_TRUE(p.notices.empty()); // nothing changed: the document is not modified
    }
}

TEST(ProgramPage, ALoadedConfigurationShowsTheExtensionsRealState) {
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        ProgramPage p(enabled);
        // The stored value contradicts the extension's real state, as a stale configuration might.
        p.state.SetInt(IDC_SHELL_INTEGRATION, enabled ? 0 : 1); // what the configuration said
        p.pages.Refresh();
        // Refresh shows what the query reports and writes that value back into the state.
        EXPECT_EQ(p.Box()->isChecked(), enabled);
        EXPECT_EQ(p.state.Int(IDC_SHELL_INTEGRATION), enabled ? 1 : 0);
        EXPECT_TRUE(p.calls.empty()); // loading never switches the extension
        EXPECT_TRUE(p.notices.empty());
    }
}

TEST(ProgramPage, PortableModeKeepsTheBoxDisabled) {
    ProgramPage p;
    EXPECT_TRUE(p.Box()->isEnabled());
    // In portable mode Refresh disables the box.
    p.state.SetPortable(true);
    p.pages.Refresh();
    EXPECT_FALSE(p.Box()->isEnabled());
}

// The page's default switch is the per-user state file the file-manager module reads.
TEST(ProgramPage, TheDefaultSwitchWritesTheStateTheModuleReads) {
    TestApp();
    QTemporaryDir dir;
    // Saved so the variable can be restored afterwards; a null array means it was unset.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Sends the per-user config folder to the temporary directory so the default switch writes its
    // state file there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    {
        CAmOptionState state;
        CAmOptionPages pages(state, [](int) {});
        CPageProgram page(pages);
        auto* box = page.ControlAs<QAbstractButton>(IDC_SHELL_INTEGRATION);
        ASSERT_NE(box, nullptr);
        // With no switch installed, the click goes to the page's default, which writes the state
        // file.
        box->click();
        EXPECT_TRUE(ExtensionState::IsEnabled());
        QFile file(dir.filePath(QStringLiteral("ambrelon/ambrelon.state")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("FileManagerExtension=1"));
        box->click();
        EXPECT_FALSE(ExtensionState::IsEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    {
        // A per-user folder that cannot be made (its parent is a file) keeps the box clear.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Points the config home at a regular file, so the folder below it cannot be created.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("file"))));
        CAmOptionState state;
        CAmOptionPages pages(state, [](int) {});
        CPageProgram page(pages);
        std::vector<QString> messages;
        // Installs the default functions explicitly so the failure's message can be captured.
        page.SetExtensionSwitch(ExtensionState::SetEnabled, ExtensionState::IsEnabled,
                                [&](const QString& m) { messages.push_back(m); });
        auto* box = page.ControlAs<QAbstractButton>(IDC_SHELL_INTEGRATION);
        box->click();
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(messages.size(), 1u);
    }
    // Unsetting and setting to empty are different, so an originally unset variable is removed,
    // not emptied.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
