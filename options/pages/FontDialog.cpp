/*
 * Edits a font and a text colour. The controls start from the given font and colour, and
 * SelectedFont rebuilds a QFont from them on demand. Every change to a control, and every
 * SetColor, redraws the sample label through UpdateSample. The colour lives only in m_color and is
 * shown as a swatch icon on the colour button.
 */
#include "options/pages/FontDialog.h"

#include "model/Globals.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CAmFontDialog::CAmFontDialog(const QFont& font, const QColor& color, QWidget* parent)
    : QDialog(parent), m_color(color) {
    setWindowTitle(Globals().Text(IDS_FONT_TITLE));
    m_pFace = new QFontComboBox(this);
    m_pFace->setCurrentFont(font);
    m_pSize = new QSpinBox(this);
    m_pSize->setRange(1, 1638);
    // A font sized in pixels has no point size (pointSize gives -1), so the spin box then starts
    // at 8.
    m_pSize->setValue(font.pointSize() > 0 ? font.pointSize() : 8);
    m_pBold = new QCheckBox(Globals().Text(IDS_FONT_BOLD), this);
    // Any weight from Bold upward shows as bold, and SelectedFont writes back exactly Bold or
    // Normal. Example: a DemiBold font comes back as Normal.
    m_pBold->setChecked(font.weight() >= QFont::Bold);
    m_pItalic = new QCheckBox(Globals().Text(IDS_FONT_ITALIC), this);
    m_pItalic->setChecked(font.italic());
    m_pUnderline = new QCheckBox(Globals().Text(IDS_FONT_UNDERLINE), this);
    m_pUnderline->setChecked(font.underline());
    m_pStrikeOut = new QCheckBox(Globals().Text(IDS_FONT_STRIKEOUT), this);
    m_pStrikeOut->setChecked(font.strikeOut());
    m_pColorButton = new QPushButton(this);
    // The button gets the same c<id> object name and amId property that Register gives option-page
    // controls, so it can be found by its id in the same way.
    m_pColorButton->setObjectName(QStringLiteral("c%1").arg(kColorButtonId));
    m_pColorButton->setProperty("amId", kColorButtonId);
    m_pColorButton->setIconSize(QSize(48, 14));
    m_pSample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    m_pSample->setAlignment(Qt::AlignCenter);
    m_pSample->setMinimumHeight(48);
    m_pSample->setFrameShape(QFrame::StyledPanel);

    auto* form = new QFormLayout;
    form->addRow(Globals().Text(IDS_FONT_FACE), m_pFace);
    form->addRow(Globals().Text(IDS_FONT_SIZE), m_pSize);
    form->addRow(Globals().Text(IDS_FONT_EFFECTS), m_pBold);
    form->addRow(QString(), m_pItalic);
    form->addRow(QString(), m_pUnderline);
    form->addRow(QString(), m_pStrikeOut);
    form->addRow(Globals().Text(IDS_FONT_COLOR), m_pColorButton);
    form->addRow(Globals().Text(IDS_FONT_SAMPLE), m_pSample);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pColorButton, &QPushButton::clicked, this, [this] { OnColorButton(); });
    connect(m_pFace, &QFontComboBox::currentFontChanged, this, [this] { UpdateSample(); });
    connect(m_pSize, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
    for (QCheckBox* box : {m_pBold, m_pItalic, m_pUnderline, m_pStrikeOut})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    // This draws the first swatch and the first sample; without it the sample would keep the
    // default font and colour until a control changes.
    SetColor(color);
}

QFont CAmFontDialog::SelectedFont() const {
    QFont font = m_pFace->currentFont();
    font.setPointSize(m_pSize->value());
    font.setWeight(m_pBold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(m_pItalic->isChecked());
    font.setUnderline(m_pUnderline->isChecked());
    font.setStrikeOut(m_pStrikeOut->isChecked());
    return font;
}

void CAmFontDialog::SetColor(const QColor& color) {
    m_color = color;
    QPixmap swatch(m_pColorButton->iconSize());
    // The swatch is a pixmap the size of the button's icon, 48 by 14, filled entirely with the
    // colour.
    swatch.fill(m_color);
    m_pColorButton->setIcon(QIcon(swatch));
    UpdateSample();
}

void CAmFontDialog::OnColorButton() {
    QColorDialog dialog(m_color, this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // A cancelled dialog or an invalid colour keeps the old colour.
    if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
        SetColor(dialog.selectedColor());
    m_pColorButton->update();
}

void CAmFontDialog::UpdateSample() {
    m_pSample->setFont(SelectedFont());
    QPalette p = m_pSample->palette();
    // The colour reaches the sample through its palette's text colour, because a QFont carries no
    // colour.
    p.setColor(QPalette::WindowText, m_color);
    m_pSample->setPalette(p);
}
