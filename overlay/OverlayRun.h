#pragma once

#include <QString>

#include <functional>

class ItemList;
class PointerHost;
class ProgressIndicator;
class Shell;
class Surface;

// What the overlay run reads and drives. The window and the console companion
// both hand it their own list, bars, pointer and surfaces.
struct OverlayContext {
    Shell &shell;
    ItemList &list;
    std::function<QString()> outputFolder;
    ProgressIndicator &bar1; // images
    ProgressIndicator &bar2; // columns of the current blend
    PointerHost &pointer;
    Surface &P;  // the base: first image, then the composite
    Surface &P2; // the incoming image
    Surface &P3; // the blend output
    // Told the path of the file the next steps work on (an image, or output.bmp),
    // and the empty text when they work on none; the console names it before a
    // failure report. The window has no use for it.
    std::function<void(const QString &path)> fileInHand = {};

    // Optional watchers; unset, the run is exactly the same.
    // After each step's save: the composite output.bmp now holds, its path, image i of n.
    std::function<void(const Surface &saved, const QString &path, int image, int images)>
        stepSaved = {};
    // Asked at each step's save: true makes that save the run's last, then the run
    // ends with its usual last steps.
    std::function<bool()> stopRequested = {};
    // Told when entry image's turn begins, and 0 once the run has left the entries.
    std::function<void(int image)> imageInHand = {};
    // Told of each failure report just before it is shown: the entry whose load or
    // blend failed (0 when the failure belongs to no entry) and the report's text.
    std::function<void(int image, const QString &report)> failureReported = {};
};

struct OverlayOutcome {
    bool done = false; // reached "Done."
    int failureReports = 0;
};

inline const QString OutputFileName = QStringLiteral("output.bmp");

// What a picture surface holds before it ever received a picture: white, at the
// size the window gives its surfaces.
inline constexpr int DesignSurfaceWidth = 202;
inline constexpr int DesignSurfaceHeight = 314;

// "Start Overlaying Images": blends every listed image into the composite, in list
// order, and writes output.bmp into the output folder after every blend. Failures
// are reported and the run goes on with its next step.
OverlayOutcome RunOverlay(OverlayContext &context);
