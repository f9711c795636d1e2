#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The font dialog of the HTML page: face, size, weight, italic, underline and strike-out, and a colour
// button (1527) showing the text colour that opens the full colour dialog.
class CAmFontDialog : public QDialog {
public:
    // The colour button's control id.
    static constexpr int kColorButtonId = 1527;

    CAmFontDialog(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QFont SelectedFont() const;
    QColor Color() const { return m_color; }
    QPushButton* ColorButton() const { return m_pColorButton; }
    // The colour button's click: the colour dialog, and the swatch redrawn with the chosen colour.
    void OnColorButton();
    void SetColor(const QColor& color);

private:
    void UpdateSample();

    QColor m_color;
    QFontComboBox* m_pFace;
    QSpinBox* m_pSize;
    QCheckBox* m_pBold;
    QCheckBox* m_pItalic;
    QCheckBox* m_pUnderline;
    QCheckBox* m_pStrikeOut;
    QPushButton* m_pColorButton;
    QLabel* m_pSample;
};
