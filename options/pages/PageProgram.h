#pragma once

#include "options/pages/OptionPage.h"

#include <functional>
#include <string>

// The Program options page: options of the program rather than of a listing. Box 1258 is the page's
// own: it enables or disables the file-manager extension for this user at once, and always shows the
// extension's real state.
class CPageProgram : public CAmOptionPage {
public:
    // Enables or disables the extension; false with error set when that failed.
    using SetExtension = std::function<bool(bool enable, std::string& error)>;
    using IsExtensionEnabled = std::function<bool()>;
    using Report = std::function<void(const QString& message)>;

    explicit CPageProgram(CAmOptionPages& pages, QWidget* parent = nullptr);
    // Tests point the page at another switch and another way to report its failure (a message box).
    void SetExtensionSwitch(SetExtension set, IsExtensionEnabled isEnabled, Report report);

    void ShowValues() override;

protected:
    bool OnControlChanged(int id) override;

private:
    void ShowExtensionState();

    SetExtension m_setExtension;
    IsExtensionEnabled m_isExtensionEnabled;
    Report m_report;
};
