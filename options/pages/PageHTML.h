#pragma once

#include "options/pages/OptionPage.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>

// The HTML page: links, Explorer mode, the table header, the external style sheet, the preview view, and
// the fonts, colours and sizes of the seven styled elements. The element records live in the option
// state as configuration text (colours 0x00BBGGRR); they become QColor and QFont only for the dialogs.
class CPageHTML : public CAmOptionPage {
public:
    // The font dialog on a font and text colour; true when the user took a font (font and color changed).
    using AskFont = std::function<bool(QFont& font, QColor& color)>;
    // The colour dialog on a colour; an invalid colour when cancelled.
    using AskColor = std::function<QColor(const QColor& initial)>;
    // The style sheet's file dialog, starting at the current path; empty when cancelled.
    using AskFile = std::function<QString(const QString& current)>;

    explicit CPageHTML(CAmOptionPages& pages, QWidget* parent = nullptr);
    // Tests replace the modal dialogs.
    void SetDialogs(AskFont font, AskColor color, AskFile file);

    void ApplyEnabling() override;

    // COLORREF (0x00BBGGRR; the high byte is ignored) and QColor.
    static QColor ColorOfRef(uint32_t ref);
    static uint32_t RefOfColor(const QColor& color);

protected:
    bool OnControlChanged(int id) override;

private:
    void OnFontButton();
    void OnColorButton();
    void OnBrowseStyleSheet();
    void OnSizeChanged();

    AskFont m_askFont;
    AskColor m_askColor;
    AskFile m_askFile;
};
