#pragma once

#include "overlay/BlendMode.h"
#include "platform/imageio/PngWriter.h"
#include "platform/imageio/VideoWriter.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class Surface;
struct OverlayContext;

// What a run keeps of its steps besides output.bmp: every step as a numbered PNG in
// a folder, and a video of the steps. Both the console program and the inspector
// fill it from the same texts.
struct StepKeeping {
    QString framesFolder; // empty: no frames
    QString videoFile;    // empty: no video
    int fps = 24;
    QSize videoSize{3840, 2160};
    bool fitVideo = true; // videoSize is a box the picture is fitted into
    double holdSeconds = 2;
    VideoWriter::Preset preset = VideoWriter::Preset::Fastest;

    bool keepsAny() const { return !framesFolder.isEmpty() || !videoFile.isEmpty(); }

    // The texts as given: the empty text leaves a choice at its default.
    struct Texts {
        QString frames;
        QString video;
        QString fps;
        QString videoSize;
        QString hold;
        QString preset;
    };
    // Reads the texts into a StepKeeping. The empty text when all of them make sense
    // (a folder that exists, a video type known by the name's extension, a rate,
    // size and hold in range), else what is wrong, naming the value.
    static QString parse(const Texts &texts, StepKeeping &out);

    // The names --video-preset takes, fastest first.
    static const QStringList &presetNames();

    // How a front end names the two kinds of keeping in its refusal ("--video").
    struct ChoiceNames {
        QString video;
        QString frames;
    };
    // Why steps cannot be kept in a run of this blend (the median has none), named as
    // the front end names its choice; the empty text when they can or none are asked.
    QString refusalFor(const BlendChoice &blend, const ChoiceNames &names) const;

    // The video's size for pictures of the canvas' size: the size given, or the
    // canvas fitted into the box with its aspect kept, both sides even and at least 2.
    QSize videoSizeFor(QSize canvas) const;
};

// Keeps the steps of one run: told each saved composite (OverlayContext::stepSaved),
// it writes the next frame and hands the picture to the video. A failure is reported
// once, naming the file, and that kind of keeping stops; the run goes on.
class StepKeeper {
public:
    using Report = std::function<void(const QString &path, const QString &reason)>;
    StepKeeper(StepKeeping keeping, int images, Report report);
    ~StepKeeper();
    StepKeeper(const StepKeeper &) = delete;
    StepKeeper &operator=(const StepKeeper &) = delete;

    void stepSaved(const Surface &saved);
    // Keeps the steps of the run context makes: each saved step reaches the keeper,
    // then the watcher the context already had.
    void watch(OverlayContext &context);
    // Completes the video with its hold. Without it, a video is removed.
    void finish();

    int framesWritten() const { return m_framesWritten; }
    int videoFrames() const { return m_video.frames(); }
    bool failed() const { return m_failed; }
    // The path of frame number (1 for the first step).
    QString framePath(int number) const;

private:
    void reportOnce(bool &reported, const QString &path, const QString &reason);

    StepKeeping m_keeping;
    Report m_report;
    int m_digits = 5;
    int m_framesWritten = 0;
    bool m_framesStopped = false;
    bool m_videoStopped = false;
    bool m_failed = false;
    std::unique_ptr<PngWriter> m_png;
    VideoWriter m_video;
};
