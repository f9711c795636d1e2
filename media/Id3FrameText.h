#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The texts of ID3v2 frame contents (the encoding byte first), in the four encodings a tag may use.

// The values of a text frame, each trimmed, empty ones left out. An unknown encoding byte is taken for the
// first character of one eight-bit text.
QStringList Id3TextValues(const std::vector<uint8_t>& content);

// The text of a comment frame without a description (language and description before the text); empty for
// one with a description, such as the numbers iTunes keeps in comments.
QString Id3CommentText(const std::vector<uint8_t>& content);

// The genres of one TCON value: an ID3v1 number, alone or in brackets ("3", "(3)" and "(3)Dance" are
// Dance), becomes its name, a number without one none; text after the bracketed numbers refines them and is
// kept when it differs.
QStringList Id3GenreValues(const QString& value);

// Values joined by " / ", with line breaks made blanks.
QString Id3Joined(const QStringList& values);
