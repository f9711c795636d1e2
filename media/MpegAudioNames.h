#pragma once

#include <QString>

// The ID3v1 genres (0 to 191: the ID3v1 list with the Winamp extensions, spelt as tag tools show them)
// and the names of the fields of an MPEG audio frame header. Constant tables: read without locks from any
// thread.

inline constexpr int kGenreCount = 192;
inline constexpr int kMpegAudioNameCount = 15;

// The genre of an ID3v1 genre number; empty for a number outside the table.
QString GenreName(int number);

// The texts of the frame-header fields, by table index: 0-3 versions (ID 3, 2, 1, 0), 4-6 layers
// (description 3, 2, 1), 7-10 channel modes (0 to 3), 11-14 emphases (0 to 3). Empty outside the table.
QString MpegAudioName(int index);
