#pragma once

#include "platform/imageio/Surface.h"
#include "platform/imageio/VideoModule.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A video made from pictures as they come, through the video module, loaded from the
// program's folder the first time a video is opened. Each picture is scaled into the
// video's size at once; it is encoded and written on a thread of the writer's own
// while the caller goes on, so at most two scaled frames are held. Every frame is
// written as soon as it is encoded, and a termination signal waits for a frame being
// written: a file cut short plays to its last frame.
class VideoWriter {
public:
    using Container = VideoModule::Container;
    using Preset = VideoModule::Preset;

    // The container a file name asks for by its extension, in any letter case.
    static std::optional<Container> containerFor(const QString &path);

    VideoWriter() = default;
    ~VideoWriter(); // discards a video not finished
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    // Starts a video at path for pictures of the source size; the file is made with
    // the first frame. The empty text when it is open, else why not.
    QString open(const QString &path, Container container, Preset preset, QSize size, QSize source,
                 int fps);
    // Adds a picture of the source size as the next frame. The empty text, or why the
    // video failed (now or while an earlier frame was written): the file is removed
    // and the writer closed.
    QString add(const Surface &picture);
    // Holds the last picture for holdFrames more frames and completes the file. The
    // empty text, or why not: the file is then removed.
    QString finish(int holdFrames);

    bool isOpen() const { return m_encoder != nullptr; }
    // Frames written so far.
    int frames() const { return m_frames.load(); }

    // For tests only: the module is loaded from folder instead of the one beside the
    // program; an empty folder restores that one.
    static void useModuleFolderForTesting(const QString &folder);

private:
    void work();
    // Waits until the writing thread is idle; its failure, if one came.
    QString waitIdle();
    QString fail(const QString &reason);
    void stopThread();

    const VideoModule::Table *m_table = nullptr;
    VideoModule::Encoder *m_encoder = nullptr;
    QString m_path;
    QSize m_source;
    int m_nextSlot = 0;
    int m_lastSlot = -1;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pendingSlot = -1; // handed to the thread, not yet written
    bool m_stop = false;
    QString m_failure;
    std::atomic<int> m_frames = 0;
};
