#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

// Ids of the program's own texts that the engine, the writers and the window read.
enum TextId : uint32_t {
    IDS_HELP_FILE = 5000,
    IDS_FILES = 5001,
    IDS_DIRECTORIES = 5002,
    IDS_GENERATED_ON = 5008,
    IDS_BY = 5009,
    IDS_UNCOMPRESSED = 5016,
    IDS_SIZE = 5017,
    IDS_NOT_SORTED = 5018,
    IDS_ERROR = 5028,
    IDS_PREVIEW_TRUNCATED = 5032,
    IDS_COULD_NOT_BE_READ = 5034,
    IDS_QUICK_NO_FOLDER = 5040,
    IDS_QUICK_NO_NAME = 5041,
    IDS_QUICK_PATH = 5042,
    IDS_QUICK_NUL = 5043,
    IDS_QUICK_OUTSIDE = 5044,
    IDS_MAIL_FAILED = 5045,
    IDS_HELP_FAILED = 5046,
    IDS_LOAD_UNREADABLE = 5047,
    IDS_SAVE_CONFIGURATION_FAILED = 5048,
    IDS_SAVE_STYLE_FAILED = 5049,
    IDS_SAVE_FAILED = 5050,
    IDS_LISTING_INCOMPLETE = 5051,
    IDS_PRINT_UNAVAILABLE = 5052,
    IDS_PRINT_FAILED = 5053,
    IDS_TEMP_FILE_FAILED = 5054,
    IDS_SELECTION_UNREADABLE = 5055,
    IDS_SELECTION_SAVE_FAILED = 5056,
    IDS_NO_PROGRAM_DATA_FOLDER = 5057,
    IDS_SELECTION_REMEMBER_FAILED = 5058,
    IDS_SAVE_CHANGES = 5059,
    IDS_TREE_HOME = 5080,
    IDS_TREE_NETWORK = 5081,
    IDS_PROGRESS_CANCEL = 5082,
    IDS_GENERATING_LISTING = 5083,
    IDS_OPEN_AFTER_CREATION = 5084,
    IDS_ABOUT_TITLE = 5085,
    IDS_ABOUT_VERSION = 5086,
    IDS_ABOUT_DATE_FORMAT = 5087,
    IDS_OPEN_IN_BROWSER = 5088,
    IDS_HELP_OPEN_FAILED = 5089,
    IDS_ADDRESS_OPEN_FAILED = 5090,
    IDS_HELP_MISSING = 5091,
    IDS_OPENER_STATUS = 5092,
    IDS_OPENER_NOT_STARTED = 5093,
    IDS_MANUAL_PATH = 5094,
    IDS_QUICK_CONFIG_TITLE = 5095,
    IDS_FONT_TITLE = 5096,
    IDS_FONT_FACE = 5097,
    IDS_FONT_SIZE = 5098,
    IDS_FONT_EFFECTS = 5099,
    IDS_FONT_BOLD = 5100,
    IDS_FONT_ITALIC = 5101,
    IDS_FONT_UNDERLINE = 5102,
    IDS_FONT_STRIKEOUT = 5103,
    IDS_FONT_COLOR = 5104,
    IDS_FONT_SAMPLE = 5105,
    IDS_LOAD_FAILED = 5106,
    IDS_DSN_TITLE = 5107,
    IDS_DSN_CONNECT = 5108,
    IDS_DSN_SOURCES = 5109,
    IDS_DSN_DRIVERS = 5110,
    IDS_DSN_KEYWORDS = 5111,
    IDS_DSN_SYSTEM = 5112,
    IDS_DSN_USER = 5113,
    IDS_DSN_NONE_DEFINED = 5114,
    IDS_DSN_CHOOSE = 5115,
    IDS_DSN_CONNECTING = 5116,
    IDS_INTEGRATION_ENABLE_FAILED = 5117,
    IDS_INTEGRATION_DISABLE_FAILED = 5118,
    IDS_PRINT_NO_ROOM = 5119,
    IDS_PRINT_NO_LAYOUT = 5120,
    IDS_PRINT_NOT_STARTED = 5121,
    IDS_PRINT_FAILED_AFTER = 5122,
    IDS_PRINTER_FAILED = 5123,
    IDS_XLSX_NO_PART = 5124,
    IDS_XLSX_PART_TOO_LARGE = 5125,
    IDS_XLSX_PART_UNREADABLE = 5126,
    IDS_XLSX_PART_DAMAGED = 5127,
    IDS_XLSX_NO_ZIP = 5128,
    IDS_XLSX_WORKBOOK_DAMAGED = 5129,
    IDS_XLSX_STRINGS_DAMAGED = 5130,
    IDS_XLSX_SHEET_DAMAGED = 5131,
    IDS_FILE_OPEN_FAILED = 5132,
    IDS_WEB_PRINT_NOT_DONE = 5133,
    IDS_DSN_CONNECT_FAILED = 5134,
    IDS_DSN_CHECK_DRIVER = 5135,
    IDS_DOWNLOAD_PAGE_FAILED = 5136,
};

// The table of user-visible texts by numeric id. Built once at start-up; a language replaces texts
// in place. Lookups never change the table, so worker threads may read it while nothing writes.
class CAmTextTable {
public:
    // The text of an id; an empty text for an id the table lacks.
    QString Text(uint32_t id) const { return m_texts.value(id); }
    QString operator[](uint32_t id) const { return Text(id); }

    void SetText(uint32_t id, const QString& text) { m_texts.insert(id, text); }
    bool Contains(uint32_t id) const { return m_texts.contains(id); }
    qsizetype Count() const { return m_texts.size(); }
    QList<uint32_t> Ids() const { return m_texts.keys(); }
    void Clear() { m_texts.clear(); }

    // Assigns every built-in English text to its id.
    void LoadBuiltInTexts();

private:
    QHash<uint32_t, QString> m_texts;
};
