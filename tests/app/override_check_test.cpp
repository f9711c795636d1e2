#include "app/core/CmdLineInfo.h"
#include "app/core/Configuration.h"
#include "app/core/OverrideCheck.h"
#include "app/core/SettingsStore.h"
#include "options/model/OptionTable.h"

#include <gtest/gtest.h>

namespace {

// Each option control that holds something: what a pair without a value makes of it, and whether the
// command line took the pair.
TEST(OverrideCheck, PairsWithoutAValueAreRefusedWhereTheyWouldBeDropped) {
    int refused = 0;
    int taken = 0;
    for (const OptionDef& def : OptionTable()) {
        const QString key = QString::number(def.id);
        SCOPED_TRACE(key.toStdString());
        CAmCmdLineInfo cmd;
        cmd.Parse({QStringLiteral("-c"), key + u'='});
        CAmConfiguration untouched;
        untouched.m_state.SetValue(def.id, QStringLiteral("1"));
        CAmConfiguration config = untouched;
        untouched.ApplyStore(CAmSettingsStore());
        CAmSettingsStore store;
        store.SetOverrides(&cmd);
        config.ApplyStore(store);
        const bool changed = !(config.m_state == untouched.m_state);
        EXPECT_EQ(cmd.m_errors.isEmpty(), changed) << cmd.m_errors.join(u'|').toStdString();
        (changed ? taken : refused) += 1;
    }
    // Both kinds are met: boxes and lists, edits and records.
    EXPECT_GT(refused, 0);
    EXPECT_GT(taken, 0);
}

// A drop-down list takes the indexes of its items and nothing else: -1 ("none") and the index after its last
// item are refused with the list's own range.
TEST(OverrideCheck, DropDownListsTakeTheIndexesOfTheirItems) {
    for (const OptionDef& def : OptionTable()) {
        if (def.kind != OptionKind::DropList)
            continue;
        const QString key = QString::number(def.id);
        SCOPED_TRACE(key.toStdString());
        const QString range = QStringLiteral("the option takes a number from 0 to %1").arg(def.maximum);
        for (const QString& bad : {QStringLiteral("-1"), QString::number(def.maximum + 1)})
            EXPECT_EQ(CheckOverride(key, bad), QStringLiteral("-c %1=%2: %3").arg(key, bad, range));
        for (const int index : {0, def.maximum})
            EXPECT_EQ(CheckOverride(key, QString::number(index)), QString()) << index;
    }
}

} // namespace
