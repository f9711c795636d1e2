#pragma once

#include <QHash>
#include <QString>

// The kind of a file by its extension; it picks the property readers of a file.
enum EXTENSION_CLASS : int {
    EC_UNKNOWN = -1,
    EC_OLE = 0,
    EC_OOXML = 1,
    EC_IMAGE = 2,
    EC_WAVE = 3,
    EC_AVI = 4,
    EC_ASF = 5,
    EC_MATROSKA = 6,
    EC_MPEG = 7,
    EC_MIDI = 8,
    EC_PDF = 9,
    EC_MP4 = 10,
    EC_DWG = 11,
    EC_M2TS = 12,
    EC_FLAC = 13,
    EC_FLV = 14,
    EC_EPUB = 15,
    EC_FB2 = 16,
    EC_FB2_ZIP = 17,
    EC_MP3 = 18,
    EC_MXF = 19,
    EC_ODF = 20,
    EC_OTHER_MEDIA = 21,
    EC_HTML = 22,
};

// Lower-case extension (without the dot) to its class.
using ExtensionTable = QHash<QString, EXTENSION_CLASS>;

// Fills the table with every known extension.
void InitExtensionTable(ExtensionTable& table);

// Class of a file name or path: its last extension, else its last two extensions joined ("fb2.zip");
// EC_UNKNOWN when neither is known. Letter case is ignored in ASCII only.
EXTENSION_CLASS GetExtensionClass(const ExtensionTable& table, const QString& name);
