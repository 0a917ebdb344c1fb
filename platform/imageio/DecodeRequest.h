#pragma once

#include <QSize>
#include <QtGlobal>

#include <functional>

// What a caller needs of one decode, handed to every format's decoder.
struct DecodeRequest {
    // Only this many columns and rows from the picture's top left are used; a
    // decoder that can skip the rest (rows, tiles, a cropped region) may leave them
    // out, so that a huge later picture costs the canvas, not itself. Pixels inside
    // the clip are exactly what a whole decode would give. An invalid size means
    // the whole picture.
    QSize clip;

    // Called by a decoder, from what the header says and before any large
    // allocation, with every byte the decode will hold at once: the pixels it
    // keeps and its own working memory. Raises "Out of memory" (7) when that does
    // not fit in what the machine can give; a decode that would not fit never
    // starts. Called again, the new amount replaces the old one. Not set:
    // everything is admitted.
    std::function<void(qint64 bytes)> admit;

    // Called by the streamed decoders (bitmap, GIF, JPEG, PNG) with the upright
    // picture's size once its header has been read and judged, just before admit.
    // A header probe learns the size here and stops the decode in its admit.
    std::function<void(QSize upright)> headerJudged;

    // Told the size the decode keeps once its header is read and the decode
    // admitted, before the pixels are decoded; the decode may still fail after it.
    // Our own row decoders tell it; the others may not. On the decoding thread.
    std::function<void(QSize kept)> sized;

    // The size a decode of a picture of this size keeps.
    QSize kept(QSize picture) const { return clip.isValid() ? picture.boundedTo(clip) : picture; }
    void headerRead(QSize upright) const
    {
        if (headerJudged)
            headerJudged(upright);
    }
    void admitBytes(qint64 bytes) const
    {
        if (admit)
            admit(bytes);
    }
};
