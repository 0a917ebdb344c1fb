#include "platform/imageio/PictureFormatsModule.h"

namespace {

const PictureFormatsModule::Table Build = {
    PictureFormatsModule::Interface,
    sizeof(PictureFormatsModule::Table),
    sizeof(PictureFormatsModule::Entry),
    sizeof(Surface),
    sizeof(DecodeRequest),
};

} // namespace

// The program checks this table before it asks for the formats' entries, which each
// decoder exports itself (QUORVANE_PICTURE_FORMAT_ENTRY).
extern "C" __attribute__((visibility("default"))) const PictureFormatsModule::Table *
quorvane_picture_formats()
{
    return &Build;
}
