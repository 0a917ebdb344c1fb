#include "platform/imageio/formats/GifDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/RowSink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace GifDecoder {

namespace {

int readData(GifFileType *gif, GifByteType *to, int bytes)
{
    return int(static_cast<PictureFile *>(gif->UserData)->read(to, bytes));
}

[[noreturn]] void fail(int error)
{
    Raise(error == D_GIF_ERR_NOT_ENOUGH_MEM ? Err::OutOfMemory : Err::InvalidPicture);
}

struct Closer {
    GifFileType *gif;
    ~Closer()
    {
        int ignored = 0;
        if (gif)
            DGifCloseFile(gif, &ignored);
    }
};

// The row of the frame that the n-th decoded line is, for interlaced frames.
int interlacedRow(int line, int height)
{
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < rows)
            return start[pass] + line * step[pass];
        line -= rows;
    }
    return -1;
}

} // namespace

void decode(PictureFile &file, const DecodeRequest &request, Surface &surface)
{
    file.seek(0);
    int error = 0;
    Closer closer{DGifOpen(&file, readData, &error)};
    GifFileType *gif = closer.gif;
    if (!gif)
        fail(error);

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            fail(gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type != EXTENSION_RECORD_TYPE)
            Raise(Err::InvalidPicture); // the trailer, or nothing known, before a frame
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            fail(gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                fail(gif->Error);
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        fail(gif->Error);

    const GifImageDesc &frame = gif->Image;
    const ColorMapObject *colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        Raise(Err::InvalidPicture);
    // A frame past the screen grows the picture to hold it, but only a frame that
    // starts within its own size of the screen: a small frame far off it would
    // claim gigabytes of white from a few bytes. Such a stray frame is not shown
    // (its data is still read), as it lies outside the picture.
    const auto near = [](int screen, int offset, int size) {
        return qint64(offset) <= qint64(screen) + size;
    };
    const bool shown =
        near(gif->SWidth, frame.Left, frame.Width) && near(gif->SHeight, frame.Top, frame.Height);
    const int width = shown ? std::max(gif->SWidth, frame.Left + frame.Width) : gif->SWidth;
    const int height = shown ? std::max(gif->SHeight, frame.Top + frame.Height) : gif->SHeight;
    if (width <= 0 || height <= 0)
        Raise(Err::InvalidPicture);

    RowSink sink(QSize(width, height), 1, request);
    request.headerRead(sink.upright());
    request.admitBytes(sink.keptBytes() + qint64(width) * 3 + qint64(frame.Width) +
                       qint64(64) * 1024);
    sink.start(surface, true);

    // Palette entries as BGR; indices past the table are black, transparent is white.
    std::uint8_t bgr[256][3] = {};
    for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
        bgr[i][0] = colours->Colors[i].Blue;
        bgr[i][1] = colours->Colors[i].Green;
        bgr[i][2] = colours->Colors[i].Red;
    }
    if (transparent >= 0 && transparent < 256)
        std::memset(bgr[transparent], 0xFF, 3);

    std::vector<GifPixelType> line(size_t(frame.Width));
    std::vector<std::uint8_t> row(size_t(width) * 3, 0xFF); // white around the frame
    for (int n = 0; n < frame.Height; ++n) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            fail(gif->Error);
        const int y = frame.Top + (frame.Interlace ? interlacedRow(n, frame.Height) : n);
        if (!shown || !sink.needsRow(y))
            continue;
        std::uint8_t *to = row.data() + qsizetype(frame.Left) * 3;
        for (int x = 0; x < frame.Width; ++x, to += 3)
            std::memcpy(to, bgr[line[size_t(x)]], 3);
        sink.put(y, row.data());
    }
}

} // namespace GifDecoder
