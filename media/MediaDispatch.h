#pragma once

class CAmListingEngine;
class CFileInfo;

// Fills the media, music-tag, document and version texts that a media file carries, for the file at the
// engine's current path, choosing the reader by the path's extension class. No media reader is built in
// yet: the record is left as it was and the result is false.
bool ReadMultimediaProperties(CAmListingEngine& engine, CFileInfo& file);
