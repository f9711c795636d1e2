#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The files of the writers' matrix: for each container, the audio codecs ffmpeg writes into it, each at the
// sampling frequencies and channel counts its encoder takes, with a video track where the container has
// one; Matroska files also as mkvmerge remuxes them. Made once per build tree in the tools' fixture folder.

// How a container stores 16- and 24-bit PCM.
enum class MatrixPcm { LittleEndian, BigEndian, Dvd };

struct MatrixContainer {
    const char* id;                  // a name of letters and digits, unique
    const char* extension;           // the file's extension, which picks the reader
    QStringList muxer;               // ffmpeg's output options
    const char* video;               // ffmpeg's lavfi source of the video track; nullptr: audio only
    QStringList videoCodec;          // ffmpeg's codec options of the video track
    std::vector<const char*> codecs; // ids of MatrixCodecs()
    MatrixPcm pcm = MatrixPcm::LittleEndian;
    bool remux = false; // mkvmerge's remux of each file is a row too
};

// The containers of the matrix.
const std::vector<MatrixContainer>& MatrixContainers();

// One test of the matrix: a container and one of its codecs.
struct MatrixPair {
    const MatrixContainer* container;
    const char* codec;
};
std::vector<MatrixPair> MatrixPairs();

// ffmpeg's encoder of a codec id in a container ("aac", "pcm24" in a big-endian container: "pcm_s24be").
QString MatrixEncoder(const MatrixContainer& container, const char* codec);

struct MatrixRate {
    int rate;     // Hz
    int channels; // 1, 2 or 6
};

// The sampling frequencies and channel counts of the matrix that the encoder does not refuse by what it
// declares (ffmpeg -h encoder=NAME); all of them where it declares none.
std::vector<MatrixRate> MatrixRates(const QString& encoder);

// A file of the matrix: its path, or why it was not written (ffmpeg's or mkvmerge's message), in which
// case the row is not part of the matrix.
struct MatrixFile {
    QString name;
    QString path;
    QString refusal;
};

// The file of a row, made unless it is there.
MatrixFile MakeMatrixFile(const MatrixContainer& container, const char* codec, const MatrixRate& rate);

// mkvmerge's remux of a made Matroska file.
MatrixFile MakeMatrixRemux(const MatrixFile& source);
