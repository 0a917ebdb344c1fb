#pragma once

#include "platform/imageio/DecodeRequest.h"
#include "platform/imageio/Surface.h"

#include <QString>

// Picture files in.
namespace Picture {

// Decodes the picture file at path; the format comes from the content, not the
// name. The first frame of an animation is taken, EXIF orientation is applied and
// transparent pixels lie over white. Raises 53 for a missing file, 75 for something
// that is not a regular file, 70 for one that may not be read, 481 for anything that
// is not a whole picture (also one cut short while it is read), 7 for a picture
// whose decode does not fit in the memory the machine has left.
Surface Load(const QString &path);

// The same, into a surface whose pixel block is reused when it can be, keeping only
// the request's clip. Every decode is admitted by the process's memory ledger;
// the request's own admit, if set, is asked as well. After a failure the target's
// pixels and size are undefined.
void LoadInto(const QString &path, Surface &target, const DecodeRequest &request = {});

} // namespace Picture
