#pragma once

#include <cstdint>

#include <cstddef>
#include <cstdint>

// What the video module (H.264 in MP4 and VP9 in WebM with FFmpeg's libraries,
// animated WebP with libwebp) gives the program that loads it: one table of plain
// functions. It is loaded only when a video is asked for, so a run without one
// never maps FFmpeg. The module knows nothing of the program's types: pictures pass
// as bytes, failures as texts.
namespace VideoModule {

// Changed whenever the table or a type it passes changes its meaning.
inline constexpr std::uint32_t Interface = 1;

// The module's file, in a folder of the program's folder.
inline constexpr char Folder[] = "video";
inline constexpr char FileName[] = "quorvane-video.so";
inline constexpr char EntryPoint[] = "quorvane_video";

enum class Container : std::uint32_t { Mp4, WebM, WebP };
// Speed against size: Fastest is the default.
enum class Preset : std::uint32_t { Fastest, Fast, Small };

struct Settings {
    Container container;
    Preset preset;
    int width; // of the video, even
    int height;
    int sourceWidth; // of the pictures given
    int sourceHeight;
    int fps;
};

struct Encoder;

// Each function that can fail writes why into error (a C string of at most
// errorBytes) and returns false or null.
struct Table {
    std::uint32_t interface;
    std::uint32_t tableBytes;
    std::uint32_t settingsBytes;
    // Starts the encoder; the file is made with the first frame.
    Encoder *(*open)(const char *path, const Settings &settings, char *error,
                     std::size_t errorBytes);
    // Scales a picture (blue, green, red bytes; topRow its top row, stride from a row to
    // the one below, negative for a bottom-up block) into the video's slot 0 or 1.
    bool (*scale)(Encoder *encoder, int slot, const std::uint8_t *topRow, std::ptrdiff_t stride,
                  char *error, std::size_t errorBytes);
    // Adds the slot's picture as the next frames (more than one holds it) and writes
    // them out: the file then plays to its last frame. May run on another thread
    // than scale, for the other slot.
    bool (*encode)(Encoder *encoder, int slot, int frames, char *error, std::size_t errorBytes);
    // Completes the file and frees the encoder, whatever it returns.
    bool (*finish)(Encoder *encoder, char *error, std::size_t errorBytes);
    // Frees the encoder and closes the file as it stands.
    void (*discard)(Encoder *encoder);
};

inline bool Matches(const Table &table)
{
    return table.interface == Interface && table.tableBytes == sizeof(Table) &&
           table.settingsBytes == sizeof(Settings);
}

using EntryFunction = const Table *(*)();

} // namespace VideoModule
