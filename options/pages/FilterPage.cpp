#include "options/pages/FilterPage.h"

#include "options/model/OptionState.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QSignalBlocker>

#include <algorithm>

void CAmFilterPage::SetUpFilters(std::span<const int> masks, std::span<const DateFilter> dates,
                                 std::span<const int> resetBoxes) {
    for (int id : masks) {
        auto* combo = ControlAs<QComboBox>(id);
        if (!combo)
            continue;
        // Presets are long: the combo takes the row's width rather than the longest preset's.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(24);
        // No inline completion: a typed prefix of a preset would show the preset while the mask is
        // the typed text.
        combo->setCompleter(nullptr);
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(-1); // the mask text is shown as it is, a preset or not
    }
    for (const DateFilter& d : dates) {
        if (auto* picker = ControlAs<QDateTimeEdit>(d.picker)) {
            const QSignalBlocker block(picker);
            picker->setDisplayFormat(QString::fromLatin1(kDateFormat));
            // Room for the whole date and time beside the calendar button.
            picker->setMinimumWidth(
                picker->fontMetrics().horizontalAdvance(QStringLiteral("8888-88-88 88:88:88")) + 48);
        }
    }
    m_dates.assign(dates.begin(), dates.end());
    m_resetBoxes.assign(resetBoxes.begin(), resetBoxes.end());
    ShowValues();
}

void CAmFilterPage::ResetDates() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const DateFilter& d : m_dates) {
        if (State().Int(d.box) != 1)
            State().SetInt(d.picker, now);
    }
}

bool CAmFilterPage::OnControlChanged(int id) {
    if (std::find(m_resetBoxes.begin(), m_resetBoxes.end(), id) != m_resetBoxes.end())
        ResetDates(); // the refresh that follows shows the pickers with their signals blocked
    return true;
}
