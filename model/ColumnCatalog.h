#pragma once

#include "model/ColumnInfo.h"

#include <vector>

// Column ids of the catalog. They are stable: configurations and the column order refer to them.
enum ColumnId : int {
    COL_NUMBER = 0,
    COL_PATH = 1,
    COL_NAME = 2,
    COL_EXTENSION = 3,
    COL_COUNT = 4,
    COL_SIZE = 5,
    COL_CREATION_DATE = 6,
    COL_LAST_WRITE_DATE = 7,
    COL_LAST_ACCESS_DATE = 8,
    COL_TYPE = 9,
    COL_ATTRIBUTES = 10,
    COL_OWNER = 11,
    COL_FILE_VERSION = 12, // also the volume serial number of a folder row
    COL_PRODUCT_VERSION = 13,
    COL_PRODUCT_NAME = 14,
    COL_DESCRIPTION = 15,
    COL_COPYRIGHT = 16,
    COL_COMPANY = 17,
    COL_COMMENTS = 18,
    COL_LANGUAGE = 19,
    COL_CRC32 = 20,
    COL_MD5 = 21,
    COL_SHA1 = 22,
    COL_DOC_TITLE = 23,
    COL_DOC_SUBJECT = 24,
    COL_DOC_AUTHOR = 25,
    COL_DOC_KEYWORDS = 26,
    COL_DOC_COMMENTS = 27,
    COL_DOC_TEMPLATE = 28,
    COL_DOC_LAST_AUTHOR = 29,
    COL_DOC_REVISION = 30,
    COL_DOC_LAST_PRINTED = 31,
    COL_DOC_CREATED = 32,
    COL_DOC_LAST_SAVED = 33,
    COL_DOC_PAGE_COUNT = 34,
    COL_DOC_WORD_COUNT = 35,
    COL_DOC_CHAR_COUNT = 36,
    COL_DOC_APP_NAME = 37,
    COL_DOC_CATEGORY = 38,
    COL_DOC_SECURITY = 39,
    COL_VIDEO_FORMAT = 40,
    COL_WIDTH = 41,
    COL_HEIGHT = 42,
    COL_BPP = 43,
    COL_FRAMES = 44,
    COL_FPS = 45,
    COL_AUDIO_FORMAT = 46,
    COL_FREQUENCY = 47,
    COL_BPC = 48,
    COL_CHANNELS = 49,
    COL_LENGTH = 50,
    COL_TRACK = 51,
    COL_ARTIST = 52,
    COL_ALBUM = 53,
    COL_YEAR = 54,
    COL_GENRE = 55,
    COL_VOLUME_LABEL = 56,
    COL_DOC_EDIT_TIME = 57,
    COL_WHIRLPOOL = 58,
    COL_DRIVE_VOLUME = 59,
    COL_DOC_MANAGER = 60,
    COL_DOC_COMPANY = 61,
    COL_VIDEO_BITRATE = 62,
    COL_AUDIO_BITRATE = 63,
    COL_TOTAL_FILE_COUNT = 64,
    COL_CAMERA = 65,
    COL_HORZ_RESOLUTION = 66,
    COL_BODY_SERIAL = 67,
    COL_LENS = 68,
    COL_LENS_SERIAL = 69,
    COL_APERTURE = 70,
    COL_EXPOSURE = 71,
    COL_FOCAL_LENGTH = 72,
    COL_ISO_SPEED = 73,
    COL_SHA2_256 = 74,
    COL_SHA2_512 = 75,
    COL_VBR = 76,
    COL_FOLDER_ID = 77,
    COL_PARENT_FOLDER_ID = 78,
    COL_FOLDER_LEVEL = 79,
    COL_SHA3_256 = 80,
    COL_SHA3_512 = 81,
    COL_VERT_RESOLUTION = 82,
    COLUMN_COUNT = 83
};

// Sort-key value meaning "Not sorted".
constexpr int kNotSorted = 999;

// Sets the nine described attributes of one catalog entry; throws std::out_of_range for an id
// outside the catalog.
void SetColumnInfo(std::vector<CColumnInfo>& columns, int id, const QString& name, bool file, bool folder,
                   bool isInline, int32_t align, int32_t type, const QString& sqlName, bool basic);

// Fills the catalog with its COLUMN_COUNT entries, storage kinds and BLOB sizes included.
void FillColumnCatalog(std::vector<CColumnInfo>& columns);
