#pragma once

#include <QtGlobal>

// The grid pictures of a HEIF file, read from its boxes before libheif decodes any
// of them. libheif 1.15 tells neither a grid's tiles nor their number, and decodes
// every tile named, so a few bytes naming one tile many times claim a picture of
// any size. Part of the picture formats module.
namespace HeifGrids {

// Raises 481 when a grid item of the file is not one a writer makes: its tiles not
// its rows times its columns, a tile named twice, tiles of unequal or unknown size,
// tiles that fail to cover the picture or whole rows or columns of them outside it,
// a picture larger than the grid's own extents say. Also when the file's boxes do
// not read. The file must have been read by libheif.
void check(const uchar *data, qsizetype size);

} // namespace HeifGrids
