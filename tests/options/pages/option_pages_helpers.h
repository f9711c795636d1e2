#pragma once

#include "engine/run/ListingEngine.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionState.h"
#include "options/pages/OptionPages.h"
#include "options/pages/OptionsPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class QWidget;

// The engine and document fields the collect step fills from a state.
struct CollectedOptions {
    CAmListingEngine engine;
    CAmDocumentOptions doc;
};

// An options pane over its own option state, shown on the offscreen platform; the document's notices are
// recorded in Notices().
class OptionsPaneFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CAmOptionPages& Pages() { return m_pane->Pages(); }
    // The one widget below the pane named for the control id (fails the test when there are several).
    QWidget* Widget(int id) const;
    template <class W> W* WidgetAs(int id) const { return qobject_cast<W*>(Widget(id)); }
    // Shows the tab of the page holding the control.
    void ShowPageOf(int id);
    // Clicks a button (check box, radio, push button) as the user would.
    void Click(int id);
    // Types a number into a spin box as the user would.
    void TypeNumber(int id, int value);
    // Chooses a list item as the user would: opens the list, moves to the item with the keyboard and takes it
    // with Return.
    void ChooseItem(int id, int index);
    // The output type set as a load would set it (no notice).
    void SetOutputType(int radioId, bool autoWidths = false);

    std::unique_ptr<CollectedOptions> Collect() const;

    CAmOptionState m_state;
    std::vector<int> m_notices;
    std::unique_ptr<CAmOptionsPane> m_pane;
};
