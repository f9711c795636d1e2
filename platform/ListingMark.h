#pragma once

#include <QString>

// The mark of a listing written by this program, so that a listing in each folder replaces only files
// that carry it: an extended attribute, or only where the file system keeps none, a mark at the very end
// of the file in a form that its type lets pass unseen.
const char* ListingMarkAttribute();
// Marks the open file; false where the file system keeps no extended attributes.
bool MarkAsListing(int fd);

enum class ListingMarkForm {
    Comment,        // HTML: a comment line after the page
    ArchiveComment, // XLSX: the comment of the ZIP archive, which ends the file
    Blanks,         // text: a last line of spaces and tabs
    QuotedBlanks,   // CSV: the same blanks as one quoted field, a blank row whatever the separator
};
// The mark in that form, as the writer writes it (ASCII, its line break a line feed).
QString ListingMarkText(ListingMarkForm form);

// Whether the open file carries the attribute, or on a file system that keeps no user extended attributes,
// ends with one of the marks (as ASCII or UTF-16LE, its line break CR LF; only the file's last bytes are
// read). Where attributes are kept, a file without the attribute is no listing of ours however it ends
// (a copy of a listing, an edited one).
bool IsMarkedListing(int fd);
