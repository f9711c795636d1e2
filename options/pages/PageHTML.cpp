/*
 * Runs the HTML option page: the link and view check boxes, the external style sheet path, and a
 * style editor for seven listing elements picked from one list. Five of the elements (header,
 * directory, even row, odd row and column names) are stored as element records in the option state
 * as configuration text. Background and Frame are stored as plain integers. Each button and size
 * change reads the selected element from the state, parses its value, edits it and writes it back.
 * The font, colour and file dialogs are reached only through three replaceable functions, and a
 * button's change is reported under its own id.
 */
#include "options/pages/PageHTML.h"

#include "model/FileFilter.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/FontDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <algorithm>

namespace {

// The page's buttons.
constexpr int kCssBrowseButton = 1438, kFontButton = 1433, kColorButton = 1434;

// The items of the element list, in its order.
enum Element { kBackground, kHeader, kDirectory, kEvenRow, kOddRow, kFrame, kColumnNames };

// The two link check boxes and Explorer mode feed enabling rules; the two Indent items sit under
// the link boxes. The Color button's buddy is the element list, and the browse button's buddy is
// the path edit, so each shares that control's enabling.
const PageItem kItems[] = {
    Group(1475, u"HTML options"),
    Ctl(IDC_LINKS_TO_FILES, u"Generate links to files", FeedsRule),
    Ctl(IDC_LINKS_TO_DIRS, u"Generate links to directories", FeedsRule),
    Ctl(IDC_FILE_URL_LINKS, u"Put file:// into links", Indent),
    Ctl(IDC_LINKS_INSIDE, u"Links to subdirectories inside listing", Indent),
    Ctl(IDC_EXPLORER_MODE, u"Explorer mode", FeedsRule),
    Ctl(IDC_LOCK_HEADER, u"Lock table header"),
    Ctl(IDC_BROWSER_PREVIEW, u"Use web browser for preview"),
    EndGroup(),
    Column(),
    Label(1584, u"Link pattern:", 0, IDC_LINK_PATTERN),
    Ctl(IDC_LINK_PATTERN, nullptr, SameRow),
    Ctl(IDC_EXTERNAL_CSS, u"Include external CSS:", FeedsRule),
    Ctl(IDC_CSS_PATH, nullptr, SameRow),
    Button(kCssBrowseButton, u"...", SameRow, IDC_CSS_PATH),
    Group(0, u""),
    Label(1432, u"Element:", 0, IDC_ELEMENT),
    Ctl(IDC_ELEMENT, u"Background\nHeader\nDirectory\nEven row\nOdd row\nFrame\nColumn names row",
        SameRow | FeedsRule),
    Label(1435, u"Size:", 0, IDC_ELEMENT_SIZE),
    Ctl(IDC_ELEMENT_SIZE, nullptr, SameRow),
    Button(kFontButton, u"&Font..."),
    Button(kColorButton, u"&Color...", SameRow, IDC_ELEMENT),
    EndGroup(),
    Stretch(),
};

// The DPI used to convert an element record's stored height to and from points.
int ScreenDpi() {
    return Globals().m_nScreenDpi;
}

// The configuration key of a font element's record; 0 for Background and Frame.
int RecordKey(int element) {
    // The cases follow the Element enum order; kBackground and kFrame fall to the default.
    switch (element) {
    case kHeader:
        return IDC_HTML_HEADER;
    case kDirectory:
        return IDC_HTML_DIRECTORY;
    case kEvenRow:
        return IDC_HTML_EVEN_ROW;
    case kOddRow:
        return IDC_HTML_ODD_ROW;
    case kColumnNames:
        return IDC_HTML_COLUMN_NAMES;
    default:
        return 0;
    }
}

// Makes the dialog's starting font from a record. An empty face name leaves QFont's default family
// in place.
QFont FontOfRecord(const CAmElementRecord& r) {
    QFont font;
    if (!r.m_strFaceName.isEmpty())
        font.setFamily(r.m_strFaceName);
    const int points = r.PointSize(ScreenDpi());
    // A size of zero or less falls back to 8 points, and anything larger than 1638 is capped at
    // 1638.
    font.setPointSize(points > 0 ? std::min(points, 1638) : 8);
    // A logical font's weight 0 is "don't care"; Qt's weights are on the same 1..1000 scale.
    font.setWeight(r.m_nWeight <= 0 ? QFont::Normal : QFont::Weight(std::min(r.m_nWeight, 1000)));
    font.setItalic(r.m_nItalic != 0);
    font.setUnderline(r.m_nUnderline != 0);
    font.setStrikeOut(r.m_nStrikeOut != 0);
    return font;
}

// Copies the chosen font into a record; the text colour is left to the caller.
void TakeFont(CAmElementRecord& r, const QFont& font) {
    // Face names longer than the record allows are cut to kMaxFaceName characters.
    r.m_strFaceName = font.family().left(CAmElementRecord::kMaxFaceName);
    r.m_nWeight = static_cast<int32_t>(font.weight());
    r.m_nItalic = font.italic() ? 1 : 0;
    r.m_nUnderline = font.underline() ? 1 : 0;
    r.m_nStrikeOut = font.strikeOut() ? 1 : 0;
    // A font sized in pixels reports pointSize() as -1, so the rounded fractional size is tried
    // next; for example, 10.6 points is stored as 11.
    const int points = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    // With no usable size, the record keeps its old height instead of getting a zero one.
    if (points > 0)
        r.m_nHeight = CAmElementRecord::HeightForPoints(points, ScreenDpi());
}

} // namespace

// Red is the low byte, green the next and blue the third: 0x00336699 gives red 0x99, green 0x66
// and blue 0x33. The high byte plays no part.
QColor CPageHTML::ColorOfRef(uint32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

uint32_t CPageHTML::RefOfColor(const QColor& color) {
    // toRgb converts colours given in other specs first, and alpha is dropped.
    const QColor rgb = color.toRgb();
    return uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16);
}

// The default dialogs are set before Build, so every handler finds a function to call; SetDialogs
// may replace them later.
CPageHTML::CPageHTML(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::Html, parent) {
    m_askFont = [this](QFont& font, QColor& color) {
        CAmFontDialog dialog(font, color, this);
        // On cancel, font and color are left as they came in.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        font = dialog.SelectedFont();
        color = dialog.Color();
        return true;
    };
    m_askColor = [this](const QColor& initial) { return QColorDialog::getColor(initial, this); };
    m_askFile = [this](const QString& current) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("css"));
        dialog.setNameFilter(QtFileFilter(Globals().Text(5010)));
        // An empty path leaves the dialog at its own starting folder; otherwise it opens in the
        // folder of the current file.
        if (!current.isEmpty())
            dialog.setDirectory(QFileInfo(current).absolutePath());
        // Cancelling, or accepting with no file, gives an empty string, which OnBrowseStyleSheet
        // treats as no change.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    Build(kItems);
    // Each handler is connected only if Build made a push button with that id.
    if (auto* button = ControlAs<QPushButton>(kFontButton))
        connect(button, &QPushButton::clicked, this, [this] { OnFontButton(); });
    if (auto* button = ControlAs<QPushButton>(kColorButton))
        connect(button, &QPushButton::clicked, this, [this] { OnColorButton(); });
    // A style sheet path is long: its edit gets room for a usual one.
    if (QWidget* path = Control(IDC_CSS_PATH))
        path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 36);
    if (auto* button = ControlAs<QPushButton>(kCssBrowseButton)) {
        // The browse button is kept as narrow as its caption plus 24 pixels, leaving the row's
        // width to the path edit.
        button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        connect(button, &QPushButton::clicked, this, [this] { OnBrowseStyleSheet(); });
    }
}

// Moves the three functions in; each one must be callable, since the handlers call them without
// checking.
void CPageHTML::SetDialogs(AskFont font, AskColor color, AskFile file) {
    m_askFont = std::move(font);
    m_askColor = std::move(color);
    m_askFile = std::move(file);
}

void CPageHTML::ApplyEnabling() {
    // The base rules run first, so the font button rule below overrides whatever they set for it.
    CAmOptionPage::ApplyEnabling();
    // Background and Frame have no font (nor has an element outside the list).
    if (QWidget* font = Control(kFontButton))
        font->setEnabled(State().OutputType() == OUTPUT_HTML && RecordKey(State().Int(IDC_ELEMENT)) != 0);
}

// Only a size edit needs extra work; every id returns true.
bool CPageHTML::OnControlChanged(int id) {
    if (id == IDC_ELEMENT_SIZE)
        OnSizeChanged();
    return true;
}

// Turns the typed size into the stored value of the selected element. For example, the Directory
// element has its record height set from those points at screen DPI.
void CPageHTML::OnSizeChanged() {
    // The typed size is the font size of a font element and the width of the frame.
    CAmOptionState& state = State();
    const int size = state.Int(IDC_ELEMENT_SIZE);
    const int element = state.Int(IDC_ELEMENT);
    if (element == kFrame) {
        state.SetInt(IDC_HTML_FRAME_WIDTH, size);
        return;
    }
    const int key = RecordKey(element);
    // Background has no size, so its value is left alone.
    if (key == 0)
        return;
    // Only the height changes; the face, style and colours of the record are kept.
    CAmElementRecord record = CAmElementRecord::Parse(state.Value(key));
    record.m_nHeight = CAmElementRecord::HeightForPoints(size, ScreenDpi());
    state.SetValue(key, record.Format());
}

// Opens the font dialog on the selected element's record and writes back the font and text colour
// together. Cancelling leaves the state untouched and reports nothing.
void CPageHTML::OnFontButton() {
    CAmOptionState& state = State();
    // Background, Frame and out-of-range elements have no record, so nothing opens.
    const int key = RecordKey(state.Int(IDC_ELEMENT));
    if (key == 0)
        return;
    CAmElementRecord record = CAmElementRecord::Parse(state.Value(key));
    QFont font = FontOfRecord(record);
    QColor color = ColorOfRef(record.m_clrText);
    if (!m_askFont(font, color))
        return;
    TakeFont(record, font);
    record.m_clrText = RefOfColor(color);
    state.SetValue(key, record.Format());
    // Reported under the button's id, as the button has no option of its own.
    ReportChange(kFontButton);
}

// Picks the colour the element stores: the page background, the frame colour, or a font element's
// background colour. An element outside the list opens nothing.
void CPageHTML::OnColorButton() {
    CAmOptionState& state = State();
    const int element = state.Int(IDC_ELEMENT);
    const int key = RecordKey(element);
    // Background and Frame hold plain integers as text; a font element's colour lies inside its
    // record.
    uint32_t current = 0;
    if (element == kBackground)
        current = static_cast<uint32_t>(CAmOptionState::ParseInteger(state.Value(IDC_HTML_BACKGROUND)));
    else if (element == kFrame)
        current = static_cast<uint32_t>(CAmOptionState::ParseInteger(state.Value(IDC_HTML_FRAME_COLOR)));
    else if (key != 0)
        current = CAmElementRecord::Parse(state.Value(key)).m_clrBackground;
    else
        return;
    const QColor chosen = m_askColor(ColorOfRef(current));
    // An invalid colour means the dialog was cancelled; nothing is written or reported.
    if (!chosen.isValid())
        return;
    const uint32_t ref = RefOfColor(chosen);
    if (element == kBackground) {
        // The colour value is written back in decimal, the same form ParseInteger reads.
        state.SetValue(IDC_HTML_BACKGROUND, QString::number(ref));
    } else if (element == kFrame) {
        state.SetValue(IDC_HTML_FRAME_COLOR, QString::number(ref));
    } else {
        // The record is parsed again from the state rather than reused, and only its background
        // colour changes.
        CAmElementRecord record = CAmElementRecord::Parse(state.Value(key));
        record.m_clrBackground = ref;
        state.SetValue(key, record.Format());
    }
    ReportChange(kColorButton);
}

// Offers a file dialog starting at the current path; only a chosen file replaces it.
void CPageHTML::OnBrowseStyleSheet() {
    const QString path = m_askFile(State().Value(IDC_CSS_PATH));
    if (path.isEmpty())
        return;
    State().SetValue(IDC_CSS_PATH, path);
    // Reported under the path edit's id, because the button has no option of its own.
    ReportChange(IDC_CSS_PATH);
}
