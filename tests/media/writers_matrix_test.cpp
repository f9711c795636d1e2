// The writers' matrix: short files that ffmpeg and mkvmerge write in every container the readers read,
// with every audio codec these writers put there at each sampling frequency and channel count its encoder
// takes, each listed value compared with mediainfo's. A cell agrees, or a limit of the README leaves it
// empty. Every disagreeing cell of a file is named in one failure. Shown, not failed: a value mediainfo
// does not give, and an audio frequency, channel count or bit rate where mediainfo and ffprobe read the
// file apart and the program reads it as ffprobe does.
#include "media/MediaInfoProcess.h"
#include "tests/media/media_test_helpers.h"
#include "tests/media/writers_matrix_cells_helpers.h"
#include "tests/media/writers_matrix_files_helpers.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

struct Tally {
    int files = 0;
    int cells = 0;
    int agree = 0;
    int limited = 0;
    int programOnly = 0;
    int toolsDiffer = 0;
};

QString CellText(const QString& file, const MatrixCell& cell) {
    QString text = QStringLiteral("%1 | %2 | program %3 | mediainfo %4")
                       .arg(file, QLatin1String(MatrixColumnName(cell.column)),
                            cell.program.isEmpty() ? QStringLiteral("(none)") : cell.program,
                            cell.reference.isEmpty() ? QStringLiteral("(none)") : cell.reference);
    if (!cell.limit.isEmpty())
        text += QStringLiteral(" | README: ") + cell.limit;
    return text;
}

// Compares one file's cells and fails once, naming every cell that differs.
void CheckFile(const MatrixFile& file, const MatrixFileFacts& facts, Tally& tally) {
    const MediaRecords records = ReadThroughDispatch(file.path);
    const std::vector<MatrixCell> cells =
        CompareMatrixCells(records.media, ReadMediaInfoTracks(file.path), facts);
    QStringList differing;
    ++tally.files;
    for (const MatrixCell& cell : cells) {
        ++tally.cells;
        switch (cell.verdict) {
        case MatrixVerdict::Agree:
            ++tally.agree;
            break;
        case MatrixVerdict::Differ:
            differing.append(CellText(file.name, cell));
            std::cout << "[matrix] differ | " << CellText(file.name, cell).toStdString() << '\n';
            break;
        case MatrixVerdict::Limited:
            ++tally.limited;
            std::cout << "[matrix] limited | " << CellText(file.name, cell).toStdString() << '\n';
            break;
        case MatrixVerdict::ToolsDiffer:
            ++tally.toolsDiffer;
            std::cout << "[matrix] tools differ | " << CellText(file.name, cell).toStdString() << '\n';
            break;
        case MatrixVerdict::ProgramOnly:
            ++tally.programOnly;
            std::cout << "[matrix] program-only | " << CellText(file.name, cell).toStdString() << '\n';
            break;
        }
    }
    EXPECT_TRUE(differing.isEmpty()) << differing.size() << " cells differ from mediainfo's:\n"
                                     << differing.join(u'\n').toStdString();
}

class WritersMatrix : public ::testing::TestWithParam<MatrixPair> {
protected:
    // The kinds without a reader of the program's own (AIFF, MP2, AC-3) go to the MediaInfoLib helper, which
    // is the built program.
    static void SetUpTestSuite() {
        CAmMediaInfoProcess::Shared().SetProgram(QStringLiteral(AM_BIN_DIR "/ambrelon"));
    }
};

TEST_P(WritersMatrix, EveryCellAgreesWithMediaInfo) {
    const MatrixContainer& container = *GetParam().container;
    const char* codec = GetParam().codec;
    const QString encoder = MatrixEncoder(container, codec);
    ASSERT_FALSE(encoder.isEmpty()) << codec;
    Tally tally;
    QStringList refused;
    for (const MatrixRate& rate : MatrixRates(encoder)) {
        const MatrixFile file = MakeMatrixFile(container, codec, rate);
        if (!file.refusal.isEmpty()) {
            refused.append(file.name + QStringLiteral(": ") + file.refusal.section(u'\n', 0, 0));
            continue;
        }
        const MatrixFileFacts facts{file.path, QLatin1String(container.id), QLatin1String(codec), false};
        CheckFile(file, facts, tally);
        if (!container.remux)
            continue;
        // mkvmerge reads every file ffmpeg writes here.
        const MatrixFile remux = MakeMatrixRemux(file);
        EXPECT_TRUE(remux.refusal.isEmpty())
            << remux.name.toStdString() << ": " << remux.refusal.toStdString();
        if (remux.refusal.isEmpty())
            CheckFile(remux, MatrixFileFacts{remux.path, facts.container, facts.codec, true}, tally);
    }
    // The rates and layouts that the writer refuses are no rows; a pair of which it writes none is no pair.
    for (const QString& refusal : refused)
        std::cout << "[matrix] not written | " << refusal.toStdString() << '\n';
    EXPECT_GT(tally.files, 0) << "ffmpeg writes no file of this pair";
    std::cout << "[matrix] tally | " << container.id << ' ' << codec << " | files " << tally.files
              << " | cells " << tally.cells << " | agree " << tally.agree << " | limited " << tally.limited
              << " | program-only " << tally.programOnly << " | ffprobe's " << tally.toolsDiffer << '\n';
}

} // namespace

// The pair as its test's name shows it.
void PrintTo(const MatrixPair& pair, std::ostream* out) {
    *out << pair.container->id << ' ' << pair.codec;
}

namespace {

std::string PairName(const ::testing::TestParamInfo<MatrixPair>& info) {
    return std::string(info.param.container->id) + '_' + info.param.codec;
}

INSTANTIATE_TEST_SUITE_P(Writers, WritersMatrix, ::testing::ValuesIn(MatrixPairs()), PairName);

} // namespace
