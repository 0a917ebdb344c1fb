#pragma once

#include "platform/imageio/Surface.h"

#include <cstdint>

// The benchmarks' picture size: a 12-megapixel photo.
inline constexpr int Width = 4000;
inline constexpr int Height = 3000;

// A surface with a photo's spread of byte values, different for each seed.
inline Surface photoLike(int seed, int width = Width, int height = Height)
{
    Surface surface(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = surface.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = std::uint8_t((x * 7 + y * 3 + seed * 101) ^ (x >> 5));
    }
    return surface;
}
