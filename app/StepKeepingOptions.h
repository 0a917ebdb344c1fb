/*
 * Declares the command-line options that choose what a run keeps of its steps, and turns their
 * values into a StepKeeping. A caller registers all() with a QCommandLineParser and, once the
 * parser has processed the arguments, calls read. The options' help texts give the defaults that
 * apply when an option is left out. read hands each option's text, empty when the option was not
 * given, to StepKeeping::parse. parse fills the StepKeeping and reports any usage error.
 */
#pragma once

#include "overlay/StepKeeping.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

// The command line's options for keeping the steps: --frames, --video and the
// video's choices.
struct StepKeepingOptions {
    QCommandLineOption frames{QStringLiteral("frames"),
                              QStringLiteral("Writes the composite after every step into DIR as "
                                             "frame-00001.png, frame-00002.png, ..."),
                              QStringLiteral("DIR")};
    // The help text lists the three endings a video file can have.
    QCommandLineOption video{QStringLiteral("video"),
                             QStringLiteral("Makes a time-lapse video of the steps while the run "
                                            "goes on: FILE.mp4 (H.264), FILE.webm (VP9) or "
                                            "FILE.webp (animated WebP)."),
                             QStringLiteral("FILE")};
    QCommandLineOption fps{QStringLiteral("fps"),
                           QStringLiteral("The video's frames a second, one a step (default 24)."),
                           QStringLiteral("N")};
    // This option's value is passed on as text, and StepKeeping::parse checks its form.
    QCommandLineOption videoSize{
        QStringLiteral("video-size"),
        QStringLiteral("The video's size: exactly WxH (even sides), or fit:WxH, the pictures "
                       "fitted into that box with their aspect kept (default fit:3840x2160)."),
        QStringLiteral("SIZE")};
    QCommandLineOption hold{QStringLiteral("hold"),
                            QStringLiteral("Shows the last step this long at the video's end "
                                           "(default 2)."),
                            QStringLiteral("SECONDS")};
    QCommandLineOption preset{QStringLiteral("video-preset"),
                              QStringLiteral("fastest (default), fast or small: more time spent "
                                             "on each frame makes a smaller video."),
                              QStringLiteral("PRESET")};

    // Pass this list to the parser before processing. QCommandLineParser::value on an option it
    // does not know returns an empty text and warns.
    QList<QCommandLineOption> all() const { return {frames, video, fps, videoSize, hold, preset}; }

    // The empty text, or the usage error naming the value.
    QString read(const QCommandLineParser &parser, StepKeeping &keeping) const
    {
        // The braced list fills StepKeeping::Texts by position: frames, video, fps, videoSize,
        // hold, preset. It must keep the order of those fields, which StepKeepingRow::read sets by
        // name.
        return StepKeeping::parse({parser.value(frames), parser.value(video), parser.value(fps),
                                   parser.value(videoSize), parser.value(hold),
                                   parser.value(preset)},
                                  keeping);
    }
};
