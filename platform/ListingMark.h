#pragma once

// The extended attribute that marks a file as a listing written by this program, so that a listing in
// each folder replaces only files that carry it.
const char* ListingMarkAttribute();
// Marks the open file; false where the file system keeps no extended attributes.
bool MarkAsListing(int fd);
bool IsMarkedListing(int fd);
