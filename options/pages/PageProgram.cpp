/*
 * Builds the Program options page and ties the shell-integration box to the file-manager extension
 * through three function members. By default these are ExtensionState's functions and a warning
 * box. ShowValues writes the extension's real state into the option state before the base class
 * shows values, so a loaded configuration cannot override it. OnControlChanged lets every other id
 * through. For the box it calls the switch, and on failure it restores the box and reports the
 * error.
 */
#include "options/pages/PageProgram.h"

#include "model/Globals.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "shellext/state/ExtensionState.h"

#include <QMessageBox>

namespace {

const PageItem kItems[] = {
    Group(1529, u"Program options"),
    Ctl(IDC_REMEMBER_SELECTION, u"Remember directories selection"),
    Ctl(IDC_SAVE_ON_EXIT, u"Save configuration on exit"),
    Ctl(IDC_SHELL_INTEGRATION, u"Enable file manager integration"),
    Ctl(IDC_AUTO_REFRESH, u"Automatically refresh preview"),
    Ctl(IDC_UPDATE_CHECK, u"Automatically check for updates"),
    Ctl(IDC_TOOL_TIPS, u"Enable tool tips"),
    Ctl(IDC_LIMIT_PREVIEW, u"Limit HTML preview"),
    Ctl(IDC_FOLDER_ICONS, u"Use customized folder icons"),
    Ctl(IDC_USE_MEDIAINFO, u"Use MediaInfo"),
    EndGroup(),
    Stretch(),
};

} // namespace

CPageProgram::CPageProgram(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::Program, parent), m_setExtension(ExtensionState::SetEnabled),
      m_isExtensionEnabled(ExtensionState::IsEnabled), m_report([this](const QString& message) {
          QMessageBox::warning(this, QStringLiteral("Ambrelon"), message);
      }) {
    Build(kItems);
    ShowValues();
}

void CPageProgram::SetExtensionSwitch(SetExtension set, IsExtensionEnabled isEnabled, Report report) {
    m_setExtension = std::move(set);
    m_isExtensionEnabled = std::move(isEnabled);
    m_report = std::move(report);
    // Shown again at once, so the box reflects the new IsExtensionEnabled.
    ShowValues();
}

void CPageProgram::ShowExtensionState() {
    // A configuration may say anything about 1258: the box shows whether the extension is enabled.
    State().SetInt(IDC_SHELL_INTEGRATION, m_isExtensionEnabled() ? 1 : 0);
}

// The state is set first so that the base class shows the real extension state.
void CPageProgram::ShowValues() {
    ShowExtensionState();
    CAmOptionPage::ShowValues();
}

bool CPageProgram::OnControlChanged(int id) {
    if (id != IDC_SHELL_INTEGRATION)
        return true;
    // The box's new value is already in the state, so it is read from there.
    const bool enable = State().Int(IDC_SHELL_INTEGRATION) != 0;
    std::string error;
    if (m_setExtension(enable, error))
        return true;
    ShowValues(); // the box goes back to the extension's real state
    // The message is the localized failure text for the attempted direction, then a newline, then
    // the switch's own error text.
    m_report(Globals().Text(enable ? IDS_INTEGRATION_ENABLE_FAILED : IDS_INTEGRATION_DISABLE_FAILED) + u'\n' +
             QString::fromStdString(error));
    // False tells the caller the change did not take.
    return false;
}
