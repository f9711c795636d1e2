/*
 * Lists the option pages in the order their tabs appear, each with its page id, tab title and the
 * function that makes it. The list is built once, on the first call, and every later call returns
 * the same vector.
 */
#include "options/pages/PageList.h"

#include "options/pages/PageBehavior.h"
#include "options/pages/PageColumnOrder.h"
#include "options/pages/PageDisplay.h"
#include "options/pages/PageDocumentColumns.h"
#include "options/pages/PageFilters.h"
#include "options/pages/PageFolderFilters.h"
#include "options/pages/PageFormat.h"
#include "options/pages/PageHTML.h"
#include "options/pages/PageMultimediaColumns.h"
#include "options/pages/PageOtherColumns.h"
#include "options/pages/PageOutputType.h"
#include "options/pages/PageProgram.h"
#include "options/pages/PageStandardColumns.h"

// One line per page: a new page adds its include above and its maker here.
const std::vector<PageEntry>& PageEntries() {
    // As a function-local static, this is initialised on first use, and the language guarantees
    // that initialisation happens only once. The tab titles use Qt's mnemonic marks, so "&&" shows
    // a single ampersand in the Format tab's title. Each MakePage creates a new page with no
    // parent, and whoever calls it takes ownership.
    static const std::vector<PageEntry> entries = {
        {OptionPage::StandardColumns, u"Standard columns", MakePage<CPageStandardColumns>},
        {OptionPage::DocumentColumns, u"Document columns", MakePage<CPageDocumentColumns>},
        {OptionPage::MultimediaColumns, u"Multimedia columns", MakePage<CPageMultimediaColumns>},
        {OptionPage::OtherColumns, u"Other columns", MakePage<CPageOtherColumns>},
        {OptionPage::Display, u"Display", MakePage<CPageDisplay>},
        {OptionPage::Behavior, u"Behavior", MakePage<CPageBehavior>},
        {OptionPage::Format, u"Format && sorting", MakePage<CPageFormat>},
        {OptionPage::OutputType, u"Output type", MakePage<CPageOutputType>},
        {OptionPage::Html, u"HTML", MakePage<CPageHTML>},
        {OptionPage::ColumnOrder, u"Column order", MakePage<CPageColumnOrder>},
        {OptionPage::FileFilters, u"File filters", MakePage<CPageFilters>},
        {OptionPage::FolderFilters, u"Directory filters", MakePage<CPageFolderFilters>},
        {OptionPage::Program, u"Program options", MakePage<CPageProgram>},
    };
    // Returned by reference: the caller must not keep a copy expecting it to change.
    return entries;
}
