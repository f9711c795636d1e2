#pragma once

#include "model/MultimediaInfo.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// The listed media values of a file against mediainfo's reading of it, cell by cell, each compared to the
// units the listing shows it in.

enum class MatrixColumn {
    Length,      // ms
    Frequency,   // units of 10 Hz
    Channels,    //
    Bits,        // bits per sample
    Width,       // pixels
    Height,      // pixels
    FrameRate,   // frames per second times 100
    AudioFormat, // a name of the codec tables
    VideoFormat, //
    AudioRate,   // kbit/s
    VideoRate,   // kbit/s
};

const char* MatrixColumnName(MatrixColumn column);

enum class MatrixVerdict {
    Agree,
    Differ,      // another value than mediainfo's, or none where mediainfo has one
    Limited,     // none where mediainfo has one, as a limit of the README says
    ProgramOnly, // a value where mediainfo gives none: not compared
    ToolsDiffer, // another audio frequency, channel count or bit rate than mediainfo's, but ffprobe's
};

struct MatrixCell {
    MatrixColumn column;
    QString program;   // as the listing's units give it; empty: no value
    QString reference; // mediainfo's, in the same units
    MatrixVerdict verdict;
    QString limit; // the README's words, for a limited cell
};

// mediainfo --Output=JSON of a file: its general track and its first audio and video tracks.
struct MediaInfoReading {
    QJsonObject general;
    QJsonObject audio;
    QJsonObject video;
};
MediaInfoReading ReadMediaInfoTracks(const QString& path);

// What makes a file's empty cells a limit of the README.
struct MatrixFileFacts {
    QString path;      // the file, for a second reference where mediainfo differs
    QString container; // MatrixContainer::id
    QString codec;     // the audio codec id of the matrix
    bool remuxed = false;
};

// Every cell that the program or mediainfo fills (a cell that both leave empty is none).
std::vector<MatrixCell> CompareMatrixCells(const CMultimediaInfo& program, const MediaInfoReading& reference,
                                           const MatrixFileFacts& facts);
