/*
 * Builds an option page from a list of page items. Build walks the items with a Cursor and makes
 * group boxes, labels, buttons, custom widgets and, for each option control, a widget of its
 * OptionDef's kind, laying them into grids inside columns. Every widget is registered under its
 * id. Option widgets write the shared CAmOptionState when the user changes them and report through
 * Changed to the page set. ShowValues copies the state back into the widgets with their signals
 * blocked, and ApplyEnabling enables each control, and each label or button that follows a
 * control, from the state.
 */
#include "options/pages/OptionPage.h"

#include "model/Globals.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/pages/CheckBox.h"
#include "options/pages/OptionPages.h"
#include "options/pages/OptionValidator.h"
#include "options/pages/RadioButton.h"
#include "options/pages/StaticText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

QString Text(const char16_t* text) {
    // A null text gives an empty string.
    return text ? QString::fromUtf16(text) : QString();
}

// Left margin, in pixels, of an item placed with the Indent flag.
constexpr int kIndent = 20;

// A grid of rows: controls keep their natural width, a last empty column takes the rest.
QGridLayout* NewGrid(QWidget* parent) {
    auto* grid = parent ? new QGridLayout(parent) : new QGridLayout;
    grid->setVerticalSpacing(2);
    // Items in columns 0 to 7 keep their natural width, and column 8 takes the spare room.
    grid->setColumnStretch(8, 1);
    // Only a grid inside a group box gets margins here; a bare grid added to a column keeps the
    // default margins.
    if (parent)
        grid->setContentsMargins(6, 4, 6, 4);
    return grid;
}

} // namespace

// Where the next item goes: the page's columns, the current column, and its current grid.
struct CAmOptionPage::Cursor {
    QHBoxLayout* columns = nullptr;
    QVBoxLayout* column = nullptr;
    QGridLayout* grid = nullptr;
    // row starts at -1, so the first item of a grid always opens row 0, even when it is flagged
    // SameRow.
    int row = -1;
    int col = 0;
};

CAmOptionPage::CAmOptionPage(CAmOptionPages& pages, OptionPage page, QWidget* parent)
    : QWidget(parent), m_pages(pages), m_page(page) {
    // The page adds itself to the page set and removes itself in its destructor, so the set must
    // outlive every page.
    m_pages.Add(this);
}

CAmOptionPage::~CAmOptionPage() {
    m_pages.Remove(this);
}

CAmOptionState& CAmOptionPage::State() const {
    return m_pages.State();
}

QWidget* CAmOptionPage::Control(int id) const {
    auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

void CAmOptionPage::Register(QWidget* widget, int id) {
    // A null widget or id 0 is neither named nor mapped, so Control cannot find it.
    if (!widget || id == 0)
        return;
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    widget->setProperty("amId", id);
    // Hover help: the status bar shows the text while the mouse is over the control.
    const QString help = Globals().Text(static_cast<uint32_t>(id));
    if (!help.isEmpty())
        widget->setStatusTip(help);
    // A second widget with the same id replaces the first in the map.
    m_widgets[id] = widget;
}

QButtonGroup* CAmOptionPage::RadioGroup(int groupFirst) {
    // There is one button group per groupFirst, made on first use and owned by the page.
    QButtonGroup*& group = m_radioGroups[groupFirst];
    if (!group)
        group = new QButtonGroup(this);
    return group;
}

QWidget* CAmOptionPage::CreateCustom(const PageItem&) {
    return nullptr;
}

bool CAmOptionPage::OnControlChanged(int) {
    return true;
}

void CAmOptionPage::Changed(int id) {
    // A page's override can return false to keep a change from being reported; the base class
    // reports every change.
    if (OnControlChanged(id))
        ReportChange(id);
}

void CAmOptionPage::ReportChange(int id) {
    auto it = m_flags.find(id);
    // A control flagged FeedsRule reports the shared kRuleInputChanged id instead of its own.
    const bool feedsRule = it != m_flags.end() && (it->second & FeedsRule) != 0;
    m_pages.OnUserChange(feedsRule ? kRuleInputChanged : id);
}

QWidget* CAmOptionPage::MakeControl(const OptionDef& def, const PageItem& item) {
    const int id = def.id;
    CAmOptionState& state = State();
    switch (def.kind) {
    case OptionKind::CheckBox:
    case OptionKind::ThreeState: {
        auto* box = new CAmCheckBox(Text(item.text), def.kind == OptionKind::ThreeState, this);
        // clicked fires for user clicks and not for setCheckState, so showing a value never stores
        // it again.
        connect(box, &QAbstractButton::clicked, this, [this, box, id, &state] {
            state.SetInt(id, box->Value());
            Changed(id);
        });
        return box;
    }
    case OptionKind::Radio: {
        auto* radio = new CAmRadioButton(Text(item.text), this);
        RadioGroup(def.groupFirst)->addButton(radio, def.groupIndex);
        connect(radio, &QAbstractButton::clicked, this, [this, radio, id, &state] {
            // Only a click that leaves the button checked stores the group's choice.
            if (!radio->isChecked())
                return;
            state.CheckRadio(id);
            Changed(id);
        });
        return radio;
    }
    case OptionKind::DropList:
    case OptionKind::DropCombo: {
        auto* combo = new QComboBox(this);
        const QString items = Text(item.text);
        if (!items.isEmpty())
            combo->addItems(items.split(u'\n'));
        if (def.kind == OptionKind::DropList) {
            // Only an item of the option's list is taken: a translation may add items beyond it, and
            // choosing one puts the list back on the value it holds.
            connect(combo, &QComboBox::activated, this, [this, combo, &def, &state](int index) {
                if (!InOptionRange(def, index)) {
                    ShowValue(def, combo);
                    return;
                }
                state.SetInt(def.id, index);
                Changed(def.id);
            });
        } else {
            combo->setEditable(true);
            // NoInsert keeps typed text from being added as a new item; the typed text itself is
            // the value.
            combo->setInsertPolicy(QComboBox::NoInsert);
            connect(combo, &QComboBox::activated, this, [this, combo, id, &state](int) {
                state.SetValue(id, combo->currentText());
                Changed(id);
            });
            // textEdited fires for typing only, so each keystroke stores the text, while activated
            // covers picking a listed entry.
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id, &state](const QString& text) {
                state.SetValue(id, text);
                Changed(id);
            });
        }
        return combo;
    }
    case OptionKind::Edit: {
        auto* edit = new QLineEdit(this);
        if (def.maxLength > 0)
            edit->setMaxLength(def.maxLength);
        // The validator works on the option and the state, and the textEdited handler checks
        // accepts once more before storing.
        if (def.accepts)
            edit->setValidator(new CAmOptionValidator(def, state, edit));
        connect(edit, &QLineEdit::textEdited, this,
                [this, id, &state, accepts = def.accepts](const QString& text) {
                    // A text the control cannot hold (an emptied edit) leaves the value as it was.
                    if (accepts && !accepts(text))
                        return;
                    state.SetValue(id, text);
                    Changed(id);
                });
        return edit;
    }
    case OptionKind::SpinEdit: {
        auto* spin = new QSpinBox(this);
        spin->setRange(def.minimum, def.maximum);
        spin->setProperty("amSpinId", def.partner);
        // valueChanged also fires for setValue, but ShowValue calls it under a signal blocker, so
        // only the user's changes are stored.
        connect(spin, &QSpinBox::valueChanged, this, [this, id, &state](int value) {
            state.SetInt(id, value);
            Changed(id);
        });
        return spin;
    }
    case OptionKind::DatePicker: {
        auto* date = new QDateTimeEdit(this);
        date->setCalendarPopup(true);
        // The picker shows and edits local time, while the state holds seconds since the epoch.
        date->setTimeSpec(Qt::LocalTime);
        connect(date, &QDateTimeEdit::dateTimeChanged, this, [this, id, &state](const QDateTime& when) {
            state.SetInt(id, when.toSecsSinceEpoch());
            Changed(id);
        });
        return date;
    }
    case OptionKind::ColumnList:
    case OptionKind::Record:
        // These kinds get no widget here, so a Control item of either kind is skipped with a
        // warning.
        break;
    }
    return nullptr;
}

void CAmOptionPage::Build(std::span<const PageItem> items) {
    Cursor c;
    c.columns = new QHBoxLayout(this);
    c.columns->setContentsMargins(4, 4, 4, 4);
    // Each column takes an equal share of the page's width and starts without a grid, so its first
    // placed item opens one.
    const auto newColumn = [&c] {
        c.column = new QVBoxLayout;
        c.columns->addLayout(c.column, 1);
        c.grid = nullptr;
    };
    const auto endColumn = [&c] {
        // A stretch at the foot of each column keeps its items at the top.
        if (c.column)
            c.column->addStretch(1);
    };
    newColumn();
    // place puts one widget into the current grid. It opens a new grid when there is none: at the
    // start of a column, after EndGroup or after a Stretch.
    const auto place = [&c, this](QWidget* w, unsigned flags) {
        if (!c.grid) {
            c.grid = NewGrid(nullptr);
            c.column->addLayout(c.grid);
            c.row = -1;
        }
        QWidget* cell = w;
        // Indent wraps the widget in a container with a kIndent left margin, and with Hidden both
        // the container and the widget are hidden.
        if (flags & Indent) {
            cell = new QWidget(this);
            auto* box = new QHBoxLayout(cell);
            box->setContentsMargins(kIndent, 0, 0, 0);
            box->addWidget(w);
            if (flags & Hidden)
                cell->setVisible(false);
        }
        // SameRow puts the widget in the next column of the current row. Example: a label and then
        // a SameRow edit land at (0,0) and (0,1).
        if ((flags & SameRow) && c.row >= 0) {
            c.grid->addWidget(cell, c.row, ++c.col);
        } else {
            ++c.row;
            c.col = 0;
            // A column span of -1 makes a FullRow item reach to the grid's last column.
            if (flags & FullRow)
                c.grid->addWidget(cell, c.row, 0, 1, -1);
            else
                c.grid->addWidget(cell, c.row, 0);
        }
        if (flags & Hidden)
            w->setVisible(false);
    };

    for (const PageItem& item : items) {
        switch (item.kind) {
        case PageItemKind::Column:
            endColumn();
            newColumn();
            break;
        case PageItemKind::Group: {
            auto* group = new QGroupBox(Text(item.text), this);
            Register(group, item.id);
            // A group opens its own grid inside the box. Items go there until an EndGroup, a
            // Stretch or a new Column sets the grid aside.
            c.grid = NewGrid(group);
            c.row = -1;
            c.column->addWidget(group);
            if (item.flags & Hidden)
                group->setVisible(false);
            break;
        }
        // After EndGroup, the next placed item opens a fresh grid below the group.
        case PageItemKind::EndGroup:
            c.grid = nullptr;
            break;
        case PageItemKind::Stretch:
            c.column->addStretch(1);
            c.grid = nullptr;
            break;
        case PageItemKind::Label: {
            auto* label = new CAmStatic(Text(item.text), this);
            Register(label, item.id);
            // A label or button with a buddy is enabled and disabled with that control by
            // ApplyEnabling.
            if (item.buddy != 0)
                m_followers.emplace_back(label, item.buddy);
            place(label, item.flags);
            break;
        }
        case PageItemKind::Button: {
            auto* button = new QPushButton(Text(item.text), this);
            Register(button, item.id);
            if (item.buddy != 0)
                m_followers.emplace_back(button, item.buddy);
            place(button, item.flags);
            break;
        }
        case PageItemKind::Custom: {
            QWidget* w = CreateCustom(item);
            if (!w)
                break;
            Register(w, item.id);
            place(w, item.flags);
            break;
        }
        case PageItemKind::Control: {
            const OptionDef* def = FindOption(item.id);
            // An item whose id is not an option, or is an option of another page, is skipped with
            // a warning.
            if (!def || def->page != m_page) {
                qWarning("option page: control %d is not an option of this page", item.id);
                break;
            }
            QWidget* w = MakeControl(*def, item);
            if (!w) {
                qWarning("option page: control %d has no widget of its kind", item.id);
                break;
            }
            Register(w, item.id);
            // ReportChange reads the flags for its FeedsRule test, and m_controlIds sets the order
            // in which ShowValues and ApplyEnabling walk the controls.
            m_flags[item.id] = item.flags;
            m_controlIds.push_back(item.id);
            place(w, item.flags);
            break;
        }
        }
    }
    endColumn();
    // Checks the other way round: every option of this page that needs a widget should now have
    // one.
    for (const OptionDef& def : OptionTable()) {
        if (def.page == m_page && def.kind != OptionKind::Record && def.kind != OptionKind::ColumnList &&
            !m_widgets.count(def.id))
            qWarning("option page: control %d of the table has no place on its page", def.id);
    }
    // Values and enabled states are applied once, after the whole page exists.
    ShowValues();
    ApplyEnabling();
}

void CAmOptionPage::ShowValue(const OptionDef& def, QWidget* widget) {
    const CAmOptionState& state = State();
    // Signals stay blocked while the value is shown, so showing it neither writes back into the
    // state nor reports a change.
    const QSignalBlocker block(widget);
    switch (def.kind) {
    case OptionKind::CheckBox:
        // Any stored value other than 1 shows a check box as clear.
        static_cast<CAmCheckBox*>(widget)->SetValue(state.Int(def.id) == 1 ? 1 : 0);
        break;
    case OptionKind::ThreeState: {
        const int v = state.Int(def.id);
        // Values outside 0 to 2 show as clear. Example: 5 shows clear, and 2 shows indeterminate.
        static_cast<CAmCheckBox*>(widget)->SetValue(v >= 0 && v <= 2 ? v : 0);
        break;
    }
    case OptionKind::Radio: {
        auto* radio = static_cast<QAbstractButton*>(widget);
        const bool on = state.RadioIndex(def.groupFirst) == def.groupIndex;
        if (radio->isChecked() != on) {
            QButtonGroup* group = radio->group();
            // An exclusive group will not uncheck its checked button, so exclusivity is lifted for
            // this one change.
            if (group)
                group->setExclusive(false);
            radio->setChecked(on);
            if (group)
                group->setExclusive(true);
        }
        break;
    }
    case OptionKind::DropList: {
        // The list always shows one of its items: the value, or the default for a value it does not list.
        auto* combo = static_cast<QComboBox*>(widget);
        const int index = state.CollectedInt(def);
        // An index past the combo's entries leaves the current entry as it is.
        if (combo->currentIndex() != index && index < combo->count())
            combo->setCurrentIndex(index);
        break;
    }
    case OptionKind::DropCombo: {
        auto* combo = static_cast<QComboBox*>(widget);
        const QString text = state.Value(def.id);
        if (combo->currentText() != text) {
            // Text that matches a listed entry exactly, case included, selects that entry; any
            // other text is shown as typed.
            const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else
                combo->setEditText(text);
        }
        break;
    }
    case OptionKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        const QString text = state.Value(def.id);
        if (edit->text() != text)
            edit->setText(text);
        break;
    }
    case OptionKind::SpinEdit: {
        auto* spin = static_cast<QSpinBox*>(widget);
        const int v = state.CollectedInt(def);
        if (spin->value() != v)
            spin->setValue(v);
        break;
    }
    case OptionKind::DatePicker: {
        auto* date = static_cast<QDateTimeEdit*>(widget);
        // The stored text is parsed as seconds since the epoch and shown in local time.
        const QDateTime when =
            QDateTime::fromSecsSinceEpoch(CAmOptionState::ParseInteger(state.Value(def.id)), Qt::LocalTime);
        if (date->dateTime() != when)
            date->setDateTime(when);
        break;
    }
    case OptionKind::ColumnList:
    case OptionKind::Record:
        break;
    }
}

void CAmOptionPage::ShowValues() {
    for (int id : m_controlIds) {
        // An id that FindOption no longer knows is skipped.
        if (const OptionDef* def = FindOption(id))
            ShowValue(*def, m_widgets[id]);
    }
}

void CAmOptionPage::ApplyEnabling() {
    const CAmOptionState& state = State();
    for (int id : m_controlIds)
        m_widgets[id]->setEnabled(state.IsEnabled(id));
    // A follower takes the enabled state of its buddy option, not one of its own.
    for (const auto& [widget, buddy] : m_followers)
        widget->setEnabled(state.IsEnabled(buddy));
}
