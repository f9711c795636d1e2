#pragma once

#include "media/mpeg/StreamAudioValues.h"

#include <cstddef>

// The first frame within a payload of size bytes (which may start inside a frame): one after which the next
// frame's sync word follows one frame length on, or, where none does, the first whose frame runs past the
// bytes. readAt(at, values) reads a frame header at offset at and gives the frame's length in bytes, 0 where
// none starts there; syncAt(at) tells whether a sync word of syncBytes bytes starts at offset at.
template <typename ReadAt, typename SyncAt>
FrameConfirmation FindConfirmedFrame(size_t size, size_t syncBytes, StreamAudioValues& values, ReadAt readAt,
                                     SyncAt syncAt) {
    FrameConfirmation result = FrameConfirmation::kNone;
    for (size_t at = 0; at + syncBytes <= size; ++at) {
        StreamAudioValues found;
        const size_t frameBytes = readAt(at, found);
        if (frameBytes == 0)
            continue;
        const size_t next = at + frameBytes;
        if (next + syncBytes <= size) {
            if (!syncAt(next))
                continue;
            values = found;
            return FrameConfirmation::kConfirmed;
        }
        if (result == FrameConfirmation::kNone) {
            values = found;
            result = FrameConfirmation::kUnconfirmed;
        }
    }
    return result;
}
