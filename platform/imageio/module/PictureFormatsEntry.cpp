#include "platform/imageio/module/HeifDecoder.h"
#include "platform/imageio/module/JpegXlDecoder.h"
#include "platform/imageio/module/QtReaderDecoder.h"
#include "platform/imageio/module/TiffDecoder.h"
#include "platform/imageio/module/WebpDecoder.h"
#include "platform/imageio/PictureFormatsModule.h"

namespace {

const PictureFormatsModule::Table Formats = {
    PictureFormatsModule::Interface,
    sizeof(PictureFormatsModule::Table),
    sizeof(Surface),
    sizeof(DecodeRequest),
    {HeifDecoder::decode, HeifDecoder::headerSize},
    {WebpDecoder::decode, WebpDecoder::headerSize},
    // The program reads a TIFF directory itself.
    {TiffDecoder::decode, nullptr},
    {JpegXlDecoder::decode, JpegXlDecoder::headerSize},
    {QtReaderDecoder::decode, nullptr},
};

} // namespace

// The module's only exported symbol; the program checks the table before using it.
extern "C" __attribute__((visibility("default"))) const PictureFormatsModule::Table *
quorvane_picture_formats()
{
    return &Formats;
}
