// A listing with the media columns through the command line, compared with mediainfo and ffprobe.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Media cells of a CSV listing against mediainfo's JSON (and ffprobe's codec tags) after the listing's
// units: kHz, kbit/s, frames per second with two decimals, lengths as hh:mm:ss.mmm.
const char* kCompare = R"PY(
import csv, json, subprocess, sys
listing, folder = sys.argv[1], sys.argv[2]
text = open(listing, encoding='utf-8-sig', newline='').read()
lines = text.splitlines()
start = next(i for i, l in enumerate(lines) if l.startswith('Name;'))
rows = list(csv.DictReader(lines[start:], delimiter=';'))
assert len(rows) == 6, rows
def num(cell): return float(cell.split(' k')[0].replace(' ', '')) if cell else 0.0
def ms(cell):
    h, m, s = cell.split(':')
    return (int(h) * 3600 + int(m) * 60 + float(s)) * 1000
for row in rows:
    path = folder + '/' + row['Name']
    info = {t['@type']: t for t in json.loads(subprocess.run(['mediainfo', '--Output=JSON', path],
            capture_output=True, check=True).stdout)['media']['track']}
    probe = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_streams', '-of', 'json', path],
            capture_output=True, check=True).stdout)['streams']
    where = row['Name']
    assert row['Length'], (where, 'no length')
    assert abs(ms(row['Length']) - float(info['General']['Duration']) * 1000) <= 45, where
    if 'Audio' in info:
        a = info['Audio']
        assert round(num(row['Frequency']) * 1000) == int(a['SamplingRate']), (where, row['Frequency'])
        assert int(row['Channels']) == int(a['Channels']), where
        rate = float(a['BitRate']) / 1000
        assert abs(num(row['Audio bitrate']) - rate) <= max(1, rate * 0.05), (where, row['Audio bitrate'], rate)
    if 'Video' in info:
        v = info['Video']
        assert int(row['Width']) == int(v['Width']) and int(row['Height']) == int(v['Height']), where
        assert abs(float(row['Frames/sec']) - float(v['FrameRate'])) <= 0.01, where
        assert abs(int(row['Frames'].replace(' ', '')) - int(v['FrameCount'])) <= 1, where
        rate = float(v['BitRate']) / 1000
        assert abs(num(row['Video bitrate']) - rate) <= rate * 0.10, (where, row['Video bitrate'], rate)
        tag = next(s['codec_tag_string'] for s in probe if s['codec_type'] == 'video')
        assert row['Video format'].endswith('(' + tag.upper() + ')'), (where, row['Video format'], tag)
    title = info['General'].get('Title', '')
    if row['Name'] == 'tags.flac':
        assert title == 'first / second', title  # mediainfo joins the two title comments
    assert row['Title'] == title, (where, row['Title'], title)
# The same AIFF bytes under either extension.
named = {row['Name']: row for row in rows}
for column in ('Length', 'Frequency', 'Channels', 'Audio bitrate', 'Audio format'):
    assert named['tone.aif'][column] == named['tone.aiff'][column], (column, named['tone.aif'][column])
)PY";

// Runs the program from the command line through ProgramRunner and builds the media files with
// external tools; sox, ffmpeg, metaflac, mediainfo, ffprobe and python3 must be on the path.
class MediaListing : public ::testing::Test {
protected:
    // Fails if the tool does not finish within 120 seconds or exits non-zero, and prints its
    // standard error; an ASSERT in a void helper returns only from the helper, so the test goes on
    // after a failed tool.
    void Tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(120000)) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    }
    ProgramRunner m_runner;
};

TEST_F(MediaListing, MediaCellsMatchMediaInfo) {
    const QString folder = m_runner.Home() + QStringLiteral("/media");
    QDir().mkpath(folder);
    // Shared ffmpeg flags: quiet logging, overwrite, and bitexact output.
    const QStringList ff = {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};
    // lavfi sources: a 320x240 test pattern at 25 frames per second and a 440 Hz sine at 44.1 kHz.
    const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25"};
    const QStringList audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    // Six files in all, matching the script's check for six rows: pcm.wav, xvid.avi, t.mp4,
    // tags.flac, tone.aiff and tone.aif.
    Tool("sox",
         {"-n", "-r", "44100", "-b", "16", "-c", "2", folder + "/pcm.wav", "synth", "10", "sine", "440"});
    // An MPEG-4 video stream tagged XVID; the script checks that the listing's video format ends
    // with "(XVID)" as ffprobe reports it.
    Tool("ffmpeg", ff + video + audio +
                       QStringList{"-t", "10", "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-c:a",
                                   "libmp3lame", "-b:a", "128k", folder + "/xvid.avi"});
    Tool("ffmpeg", ff + video + audio +
                       QStringList{"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
                                   "2", "-metadata", "title=T1", folder + "/t.mp4"});
    Tool("sox",
         {"-n", "-r", "44100", "-b", "16", "-c", "2", folder + "/tags.flac", "synth", "10", "sine", "440"});
    // Two title tags whose names differ only in case; the script expects mediainfo to join them
    // and the listing to show the same title.
    Tool("metaflac", {"--set-tag=title=first", "--set-tag=TiTlE=second", folder + "/tags.flac"});
    Tool("sox",
         {"-n", "-r", "22050", "-b", "16", "-c", "1", folder + "/tone.aiff", "synth", "3", "sine", "440"});
    // The same bytes under the .aif extension; the script requires identical audio cells for both
    // names.
    ASSERT_TRUE(QFile::copy(folder + "/tone.aiff", folder + "/tone.aif"));

    // CSV of file rows with the media columns and "Use MediaInfo" off.
    const QString out = m_runner.Home() + QStringLiteral("/media.csv");
    // The folder and output file follow -l, and the option settings follow -c as id=value pairs.
    const ProgramResult r =
        m_runner.Run({"-l",     folder,   out,      "-c",     "1414=1", "1420=",  "1519=0", "1514=0",
                      "1402=0", "1252=0", "1714=0", "1228=1", "1245=1", "1283=1", "1284=1", "1241=1",
                      "1243=1", "1233=1", "1235=1", "1237=1", "1239=1", "1604=1", "1605=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess python;
    // The script receives the listing and the folder as argv[1] and argv[2]; a failed assertion
    // makes python exit non-zero with its message on standard error, which the EXPECT prints.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kCompare), out, folder});
    ASSERT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

} // namespace
