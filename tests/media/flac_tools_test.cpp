// The FLAC reader on files made by sox and metaflac, compared with what mediainfo reads of them.
#include "media/BitRate.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/tool_fixture_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A three-second tone with the comments given and a large padding block behind them.
void MakeFlac(const QString& path, const QStringList& comments) {
    RunTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "3", "sine", "440"});
    QStringList args = {"--remove-all-tags", "--add-padding=65536"};
    for (const QString& comment : comments)
        args += QStringLiteral("--set-tag=") + comment;
    RunTool("metaflac", args + QStringList{path});
}

// An ID3v2.3 tag of one title frame and 100 bytes of padding in front of the stream, and an ID3v1 tag
// behind it.
const char* const kWrapInId3 = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
body = b'TIT2' + struct.pack('>I', 6) + b'\0\0' + b'\0Hello' + b'\0' * 100
n = len(body)
v2 = b'ID3\x03\x00\x00' + bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127]) + body
v1 = (b'TAG' + b'V1 title').ljust(128, b'\0')
open(sys.argv[2], 'wb').write(v2 + data + v1)
)";

TEST(FlacTools, ValuesMatchMediaInfo) {
    MakeToolFixture("flac-two-artists.flac", [](const QString& path) {
        MakeFlac(path, {"ARTIST=One", "ARTIST=Two", "TITLE=Tone", "DATE=2011-03", "TRACKNUMBER=03"});
    });
    // Every name twice; an empty first artist; dates of which the last is shown.
    MakeToolFixture("flac-repeated.flac", [](const QString& path) {
        MakeFlac(path, {"title=first", "TiTlE=second", "ARTIST=", "ARTIST=B", "ALBUM=x", "ALBUM=y",
                        "TRACKNUMBER=1", "TRACKNUMBER=2", "DATE=2002-05", "date=1999", "GENRE=Rock",
                        "GENRE=Pop", "COMMENT=c1", "COMMENT=c2", "COPYRIGHT=k1", "COPYRIGHT=k2"});
    });
    MakeToolFixture("flac-empty-artist.flac", [](const QString& path) {
        MakeFlac(path, {"ARTIST=", "GENRE=Folk"});
    });
    MakeToolFixture("flac-id3.flac", [](const QString& path) {
        MakeToolFixture("flac-bare.flac", [](const QString& bare) { MakeFlac(bare, {"TITLE=Inner"}); });
        RunPython(kWrapInId3, {ToolFixture("flac-bare.flac"), path});
    });

    for (const char* name :
         {"flac-two-artists.flac", "flac-repeated.flac", "flac-empty-artist.flac", "flac-id3.flac"}) {
        SCOPED_TRACE(name);
        const QString path = ToolFixture(name);
        const MediaRecords r = ReadThroughDispatch(path);
        const QJsonObject general = MediaInfoTrack(path, "General");
        const QJsonObject audio = MediaInfoTrack(path, "Audio");
        ASSERT_FALSE(audio.isEmpty());
        EXPECT_EQ(r.media.m_nFrequency * 10, MediaInfoNumber(audio, "SamplingRate"));
        EXPECT_EQ(r.media.m_nChannels, MediaInfoNumber(audio, "Channels"));
        EXPECT_EQ(r.media.m_nBPC, MediaInfoNumber(audio, "BitDepth"));
        EXPECT_EQ(r.media.m_nLength, std::llround(MediaInfoNumber(audio, "Duration") * 1000));
        // The audio frames only: not the metadata, padding and ID3v2 tag in front of them; rounded as
        // mediainfo shows it.
        EXPECT_EQ(r.media.m_nAudioRate, KbitPerSecond(MediaInfoNumber(audio, "BitRate")));
        EXPECT_EQ(r.document.m_strTitle, general["Title"].toString());
        EXPECT_EQ(r.tags.m_strArtist, general["Performer"].toString());
        EXPECT_EQ(r.tags.m_strAlbum, general["Album"].toString());
        EXPECT_EQ(r.tags.m_strTrack, general["Track_Position"].toString());
        EXPECT_EQ(r.tags.m_strYear, general["Recorded_Date"].toString());
        EXPECT_EQ(r.tags.m_strGenre, general["Genre"].toString());
        EXPECT_EQ(r.document.m_strComments, general["Comment"].toString());
        EXPECT_EQ(r.version.m_strCopyright, general["Copyright"].toString());
    }
}

} // namespace
