#pragma once

#include "platform/Surface.h"

#include <QString>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

// Loads picture files, one of them ahead of time on a worker thread, so that the
// next file decodes while the current one is being worked on. The worker only
// reads the file and decodes it into a surface of its own: it never touches a
// window, the shell or a caller's surface.
class PictureLoader {
public:
    PictureLoader() = default;
    ~PictureLoader();
    PictureLoader(const PictureLoader &) = delete;
    PictureLoader &operator=(const PictureLoader &) = delete;

    // Starts decoding the file at path in the background. A request for the same
    // text is kept; any other earlier request, taken or not, is dropped.
    void prefetch(const QString &path);

    // Loads the picture at path into target, exactly as a load at this moment would:
    // a prefetched result is used only when it was made for the same text from the
    // file as it still is; otherwise the file is loaded now. A failure is raised
    // as the load raises it, and target then keeps its picture.
    void load(const QString &path, Surface &target);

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

    void run();
    // Waits, with the lock held, until the worker is not decoding.
    void waitWhileRunning(std::unique_lock<std::mutex> &lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
    bool m_stop = false;

    Job m_job = Job::None;
    QString m_path;
    FileState m_before, m_after;
    std::exception_ptr m_failure;
    Surface m_decoded; // the worker's while a job is queued or running
};
