#include "platform/imageio/Picture.h"

#include "common/Failure.h"

#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/PictureFormat.h"

#include <algorithm>
#include <cstring>

namespace Picture {

namespace {

// The module's formats and Qt's readers decode the whole file at once, read into a
// buffer first.
void decodeWholeFile(PictureFile &file, const DecodeRequest &request, Surface &target)
{
    MemoryLedger::Reservation held;
    held.resize(file.size());
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (!FormatDecoders::decode(data, bytes.size(), request, target))
        FormatDecoders::decodeWithQtReaders(data, bytes.size(), request, target);
}

} // namespace

Surface Load(const QString &path)
{
    Surface surface;
    LoadInto(path, surface);
    return surface;
}

void LoadInto(const QString &path, Surface &target, const DecodeRequest &request)
{
    PictureFile file(path);
    if (file.size() == 0)
        Raise(Err::InvalidPicture);
    // What the decode holds is reserved until it ends; its pixels then count in
    // the memory the machine reports as used.
    MemoryLedger::Reservation reservation;
    DecodeRequest gated;
    gated.clip = request.clip;
    gated.headerJudged = request.headerJudged;
    gated.sized = request.sized;
    gated.admit = [&](qint64 bytes) {
        reservation.resize(bytes);
        request.admitBytes(bytes);
    };
    const PictureFormat *format = PictureFormats::recognise(file.head());
    if (format && format->home == PictureFormat::Home::BuiltIn)
        format->decode(file, gated, target);
    else
        decodeWholeFile(file, gated, target);
    // A file that shrank while it was read is not the picture it was.
    if (file.cutShort())
        Raise(Err::InvalidPicture);
}

} // namespace Picture
