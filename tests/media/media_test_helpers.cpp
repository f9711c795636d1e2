/*
 * Shared setup for the media tests: a read context built from default listing options with the
 * extension table filled in, and the codec-name globals loaded once from the source tree.
 * ReadThroughDispatch combines both to read one file into fresh records.
 */
#include "tests/media/media_test_helpers.h"

#include "media/MediaDispatch.h"
#include "model/Globals.h"

#include <mutex>

// The comma expression fills the table and sets the option before m_context is built from them.
// This depends on m_options and m_extensions being declared before m_context.
MediaReadContext::MediaReadContext(bool useMediaInfo)
    : m_context(
          (InitExtensionTable(m_extensions), m_options.m_bUseMediaInfo = useMediaInfo ? 1 : 0, m_options),
          &m_extensions, nullptr, {}) {}

void LoadShippedCodecTables() {
    static std::once_flag once;
    // call_once keeps repeated calls from every test from reloading the globals.
    std::call_once(once, [] {
        Globals().InitTextTableAndColumns();
        // The program folder must point at the source resources before the FourCC and TwoCC tables
        // load.
        Globals().m_strProgramFolder = QStringLiteral(AM_SOURCE_DIR "/resources");
        Globals().LoadFourCCNames();
        Globals().LoadTwoCCNames();
    });
}

MediaRecords ReadThroughDispatch(const QString& path, bool useMediaInfo) {
    LoadShippedCodecTables();
    MediaReadContext context(useMediaInfo);
    MediaRecords records;
    // The return value is ignored, so callers see only what the readers wrote into the records.
    ReadMultimediaProperties(path, records.Pointers(), context.Context());
    return records;
}
