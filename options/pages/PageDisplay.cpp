/*
 * Builds the Display page from a two-column item table: rows and header options on the left,
 * display options on the right. After Build has made the widgets, it sizes the Path combo box and
 * the Title edit. The Path list refits its width whenever its model's entries change or new rows
 * are added.
 */
#include "options/pages/PageDisplay.h"

#include "options/model/OptionIds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// FeedsRule marks the controls that other controls' enabling depends on. The Top and Bottom
// summary radios share a row. The Title and Path labels name their controls, so each is enabled
// and disabled with its control.
const PageItem kItems[] = {
    Group(1470, u"Row options"),
    Ctl(IDC_DIRECTORY_ROWS, u"Directory rows", FeedsRule),
    Ctl(IDC_FILE_ROWS, u"File rows", FeedsRule),
    Ctl(IDC_SUBDIRECTORIES, u"Subdirectories", FeedsRule | Indent),
    Ctl(IDC_SUBDIRS_IN_FRONT, u"Subdirectories in front of files", Indent),
    Ctl(IDC_HIDE_EMPTY_DIRS, u"Hide empty directories", FeedsRule),
    Ctl(IDC_HIDE_EMPTY_PARENTS, u"Hide empty parent directories", Indent),
    EndGroup(),
    Group(1567, u"Header options"),
    Ctl(IDC_DISPLAY_SUMMARY, u"Display summary", FeedsRule),
    Ctl(IDC_SUMMARY_TOP, u"at the top", Indent),
    Ctl(IDC_SUMMARY_BOTTOM, u"at the bottom", SameRow),
    Ctl(IDC_COLUMN_NAMES_IN_HEADER, u"Column names in header", FullRow),
    Label(1419, u"Title:", 0, IDC_TITLE),
    Ctl(IDC_TITLE, nullptr, SameRow),
    Ctl(IDC_PROGRAM_INFO, u"Program information in header", FullRow),
    EndGroup(),
    Column(),
    Group(1565, u"Display options"),
    Ctl(IDC_SURROUND_SUBDIRS, u"Surround subdirectories with <>", FullRow),
    Ctl(IDC_VOLUME_LABEL, u"Volume label for drives", FullRow),
    Ctl(IDC_FILE_COUNT_IN_DIR_ROW, u"File count in directory row", FullRow),
    Ctl(IDC_SHOW_TIME, u"Show time in date columns", FullRow),
    Ctl(IDC_END_DIRS_WITH_SEPARATOR, u"End directories with /", FullRow),
    Ctl(IDC_DRAW_TREE, u"Draw directories tree", FeedsRule | FullRow),
    Label(1408, u"Path:", 0, IDC_PATH_MODE),
    Ctl(IDC_PATH_MODE,
        u"Full\nNo drive\nFrom top-checked directory\nTop-checked is root\nCurrent directory only\n"
        u"From distinct top-checked directory\nDistinct top-checked is root",
        SameRow),
    Ctl(IDC_VBR_SUFFIX, u"Display VBR suffix", FullRow),
    Ctl(IDC_LEADING_ZEROS, u"Add leading zeros to file number", FullRow),
    Ctl(IDC_NUMBER_SEPARATE, u"File number in separate column", FullRow),
    Ctl(IDC_EXTENSION_SEPARATE, u"Extension in separate column", FullRow),
    Ctl(IDC_PATH_SEPARATE, u"Path in separate column", FeedsRule | FullRow),
    Ctl(IDC_SPLIT_PATH, u"Split path", FeedsRule | Indent | FullRow),
    Ctl(IDC_END_PATH_WITH_SEPARATOR, u"End path with /", Indent | FullRow),
    EndGroup(),
};

} // namespace

CPageDisplay::CPageDisplay(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::Display, parent) {
    Build(kItems);
    // The Path box is as wide as a short mode; its list opens as wide as its longest mode, so that the
    // long modes (longer still in a translation) are read whole without widening the page.
    if (auto* path = ControlAs<QComboBox>(IDC_PATH_MODE)) {
        path->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        path->setMinimumContentsLength(16);
        const auto fitList = [path] {
            // The open list is at least 200 pixels wide, or its widest entry plus 8, whichever is
            // larger. For example, a widest entry of 250 gives 258.
            path->view()->setMinimumWidth(qMax(200, path->view()->sizeHintForColumn(0) + 8));
        };
        fitList();
        // These connections refit the list whenever its entries' data change or rows are inserted,
        // so a longer entry is still shown whole.
        connect(path->model(), &QAbstractItemModel::dataChanged, path, fitList);
        connect(path->model(), &QAbstractItemModel::rowsInserted, path, fitList);
    }
    // Room for a title of some length.
    if (auto* title = ControlAs<QLineEdit>(IDC_TITLE))
        title->setMinimumWidth(240);
}
