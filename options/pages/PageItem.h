#pragma once

// What the option table lacks to show a page: captions, group boxes, labels, list items and the layout.
// A page lists its items in reading order; the widget of each option control is made from its table row.

enum class PageItemKind {
    Control,  // an option control of the table; text: its caption, or a list's items one per line
    Group,    // opens a group box titled text (id: the group's control id, 0 for none)
    EndGroup, // closes the group box
    Column,   // starts the next column of the page
    Label,    // a static text
    Button,   // a push button (no option of its own: the page connects its handler)
    Custom,   // a widget the page makes itself (CAmOptionPage::CreateCustom)
    Stretch,  // empty space that takes what is left
};

enum PageItemFlag : unsigned {
    SameRow = 1u,   // placed to the right of the item before it, on its row
    Hidden = 2u,    // built and bound, never shown
    FeedsRule = 4u, // a user change reaches the document as id 1 (the control feeds an enabling rule)
    Indent = 8u,    // indented one step under the row above
    FullRow = 16u,  // spans the whole row of its grid
};

struct PageItem {
    PageItemKind kind;
    int id = 0;                     // control id; 0 for none
    const char16_t* text = nullptr; // caption (English; translated by the language files by id)
    unsigned flags = 0;
    int buddy = 0; // labels and buttons: enabled by the rule of this control (0: by their own id, if any)
};

constexpr PageItem Ctl(int id, const char16_t* text = nullptr, unsigned flags = 0) {
    return {PageItemKind::Control, id, text, flags, 0};
}
constexpr PageItem Group(int id, const char16_t* title, unsigned flags = 0) {
    return {PageItemKind::Group, id, title, flags, 0};
}
constexpr PageItem EndGroup() {
    return {PageItemKind::EndGroup};
}
constexpr PageItem Column() {
    return {PageItemKind::Column};
}
constexpr PageItem Label(int id, const char16_t* text, unsigned flags = 0, int buddy = 0) {
    return {PageItemKind::Label, id, text, flags, buddy};
}
constexpr PageItem Button(int id, const char16_t* text, unsigned flags = 0, int buddy = 0) {
    return {PageItemKind::Button, id, text, flags, buddy};
}
constexpr PageItem Custom(int id, unsigned flags = 0) {
    return {PageItemKind::Custom, id, nullptr, flags, 0};
}
constexpr PageItem Stretch() {
    return {PageItemKind::Stretch};
}
