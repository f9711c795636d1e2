/*
 * Sends a media file to the reader that fills its property records. A path that is not a regular
 * file, or is empty, is refused before any reader runs. With the MediaInfo option on, MediaInfo
 * reads every class except unknown and document kinds, and images also go to the image reader
 * first. With the option off, each extension class goes to its own reader; ASF goes through a
 * local helper that opens and closes the reader's file. The return value does not reflect what a
 * reader found.
 */
#include "media/MediaDispatch.h"

#include "media/AsfReader.h"
#include "media/FlacReader.h"
#include "media/FlvProperties.h"
#include "media/ImageReader.h"
#include "media/MatroskaReader.h"
#include "media/MediaInfoBridge.h"
#include "media/Mp3Reader.h"
#include "media/Mp4Reader.h"
#include "media/MpegReader.h"
#include "media/MxfProperties.h"
#include "media/RiffProperties.h"
#include "media/shell/ShellMediaProperties.h"
#include "model/ListingOptions.h"
#include "model/ReadContext.h"
#include "platform/PosixFile.h"

namespace {

// Size of a regular file; 0 for anything else or a file that cannot be opened.
uint64_t RegularFileSize(const QString& path) {
    CAmReadOnlyFile file;
    if (!file.Open(path))
        return 0;
    return file.Size();
}

void ReadAsf(const QString& path, const CAmPropertyRecords& records) {
    CAsfReader reader;
    // The file is closed on the failure path as well as after reading, so the helper ends with the
    // reader's file closed either way.
    if (!reader.m_file.Open(path)) {
        reader.m_file.Close();
        return;
    }
    // The records are handed to the reader before ReadAsfHeader, the one step here that reads the
    // file.
    reader.m_records = records;
    reader.ReadAsfHeader();
    reader.m_file.Close();
}

} // namespace

bool ReadMultimediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context) {
    const EXTENSION_CLASS kind = context.ExtensionClassOf(path);
    // Only regular files reach a reader: a FIFO or device is never opened, an empty file never read.
    if (RegularFileSize(path) == 0)
        return false;

    // With the option on, every class returns true, EC_UNKNOWN included, even when no reader runs.
    if (context.Options().m_bUseMediaInfo) {
        switch (kind) {
        case EC_UNKNOWN:
        case EC_OLE:
        case EC_OOXML:
        case EC_PDF:
        case EC_DWG:
        case EC_EPUB:
        case EC_FB2:
        case EC_FB2_ZIP:
        case EC_ODF:
        case EC_HTML:
            break;
        // Images get both readers, the image reader before MediaInfo.
        case EC_IMAGE:
            ReadImageProperties(path, records, context);
            ReadMediaInfo(path, records, context);
            break;
        default:
            ReadMediaInfo(path, records, context);
            break;
        }
        return true;
    }

    // With the option off, only EC_UNKNOWN returns false; classes with no case here fall to
    // default and still return true.
    switch (kind) {
    case EC_UNKNOWN:
        return false;
    case EC_IMAGE:
        ReadImageProperties(path, records, context);
        break;
    case EC_WAVE:
    case EC_AVI:
        ReadRiffProperties(path, records, context);
        break;
    case EC_ASF:
        ReadAsf(path, records);
        break;
    case EC_MP4:
        ReadMp4Properties(path, records, context);
        break;
    case EC_FLAC:
        ReadFlacProperties(path, records);
        break;
    case EC_FLV:
        ReadFlvProperties(path, records, context);
        break;
    case EC_MXF: {
        CMxfProperties reader(records, context);
        reader.ReadProperties(path);
        break;
    }
    case EC_MPEG: {
        CMpegReader reader;
        reader.Read(path, records.media, records.tags, context);
        break;
    }
    case EC_MATROSKA: {
        // The reader takes the records and context when built; ReadProperties' result is not
        // checked.
        CMKVProperties reader(records, context);
        reader.ReadProperties(path);
        break;
    }
    case EC_MP3:
        ReadMp3Properties(path, records, &context);
        break;
    case EC_M2TS:
        ReadShellMediaProperties(path, records, context);
        break;
    // These kinds have no reader of the program's own.
    case EC_OTHER_MEDIA:
        ReadMediaInfo(path, records, context);
        break;
    default:
        break;
    }
    return true;
}
