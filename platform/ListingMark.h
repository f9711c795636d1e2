#pragma once

#include <QString>

// The mark of a listing written by this program, so that a listing in each folder replaces only files
// that carry it: an extended attribute, or where the file system keeps none, a mark at the very end of
// the file in a form that its type lets pass unseen.
const char* ListingMarkAttribute();
// Marks the open file; false where the file system keeps no extended attributes.
bool MarkAsListing(int fd);

enum class ListingMarkForm {
    Comment,        // HTML: a comment line after the page
    ArchiveComment, // XLSX: the comment of the ZIP archive, which ends the file
    Blanks,         // text and CSV: a last line of spaces and tabs
};
// The mark in that form, as the writer writes it (ASCII, its line break a line feed).
QString ListingMarkText(ListingMarkForm form);

// Whether the open file carries the attribute or ends with one of the marks (as ASCII or UTF-16LE, its
// line break CR LF); only the file's last bytes are read.
bool IsMarkedListing(int fd);
