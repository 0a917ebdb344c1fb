#pragma once

#include "platform/imageio/Surface.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

// Loads picture files, the next ones ahead of time on worker threads, so that they
// decode while the current one is being worked on. A worker only reads a file and
// decodes it into a surface of its own: it never touches a window, the shell or a
// caller's surface.
class PictureLoader {
public:
    // How many files are decoded ahead at most.
    static constexpr int Workers = 2;

    PictureLoader() = default;
    ~PictureLoader();
    PictureLoader(const PictureLoader &) = delete;
    PictureLoader &operator=(const PictureLoader &) = delete;

    // Decodes these files ahead, in this order, as far as workers are free, each
    // kept to the clip (an invalid size: whole). Results and queued requests for
    // other texts or another clip are dropped.
    void prefetch(const QStringList &paths, QSize clip = QSize());

    // Decodes first whole ahead, and next as soon as first's header has given the
    // size first keeps, kept to that size: the canvas a run takes from its first
    // picture, so that both cores decode from the start. Requests queued before
    // are dropped.
    void prefetchFirstAndNext(const QString &first, const QString &next);

    // The largest surface of a worker that is not decoding, for a caller about to
    // overwrite a surface anyway: its pixels are undefined, a result it held is
    // dropped. Empty when there is none.
    Surface takeSpare();

    // Loads the picture at path into target, kept to the clip, exactly as a load at
    // this moment would: a prefetched result is used only when it was made for the
    // same text and clip from the file as it still is; otherwise the file is
    // loaded now. A failure is raised as the load raises it, and target then keeps
    // its picture. The look-ahead gives way to it: a load refused for want of
    // memory while decodes ahead hold some is made again once they have given it
    // back (their entries are read at their own turn).
    void load(const QString &path, Surface &target, QSize clip = QSize());

    // For tests, to see what a load did: how many loads took a worker's result
    // (a picture or a failure) rather than reading the file themselves.
    int resultsTaken() const { return m_resultsTaken; }
    // For tests: waits until no decode is queued or running, so that what the
    // workers made is settled before a file is changed.
    void waitForWorkers();

    // The state of a file that decides what a load of it gives.
    struct FileState {
        int error = 0;
        quint64 device = 0, inode = 0, mode = 0;
        qint64 size = 0;
        qint64 modified = 0, changed = 0; // nanoseconds
        friend bool operator==(const FileState &, const FileState &) = default;
    };
    static FileState fileState(const QString &path);

private:
    enum class Job { None, Queued, Running, Done };

    struct Slot {
        std::thread worker;
        Job job = Job::None;
        QString path;
        QSize clip;
        FileState before, after;
        std::exception_ptr failure;
        QString next;    // queued with this decode's kept size once that is known
        Surface decoded; // the worker's while a job is queued or running
    };

    void run(Slot &slot);
    Slot *slotFor(const QString &path, QSize clip);
    // Queues path in a free slot, starting its worker when needed; false when none
    // is free. Under the mutex.
    bool queue(const QString &path, QSize clip);
    void sized(Slot &slot, QSize kept);
    void loadNow(const QString &path, Surface &target, QSize clip);
    // Ends the look-ahead's claims on memory: waits for decodes under way and drops
    // every result. True when any was there.
    bool giveWay();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::array<Slot, Workers> m_slots;
    int m_resultsTaken = 0; // the caller's thread only
};
