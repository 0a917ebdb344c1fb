#include "platform/PictureLoader.h"

#include "platform/Picture.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <sys/stat.h>

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

PictureLoader::FileState PictureLoader::fileState(const QString &path)
{
    FileState state;
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        state.error = path.isEmpty() ? ENOENT : errno;
        return state;
    }
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.mode = quint64(info.st_mode) << 32 | quint64(info.st_uid);
    state.size = qint64(info.st_size);
    state.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return state;
}

void PictureLoader::waitWhileRunning(std::unique_lock<std::mutex> &lock)
{
    m_changed.wait(lock, [this] { return m_job != Job::Running; });
}

void PictureLoader::prefetch(const QString &path)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_job != Job::None && m_path == path)
            return;
        waitWhileRunning(lock);
        m_job = Job::Queued;
        m_path = path;
        m_failure = nullptr;
        if (!m_worker.joinable())
            m_worker = std::thread(&PictureLoader::run, this);
    }
    m_changed.notify_all();
}

void PictureLoader::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_job == Job::Queued; });
        if (m_stop)
            return;
        m_job = Job::Running;
        const QString path = m_path;
        lock.unlock();
        // The file's state before and after the decode tells whether what was
        // decoded is still what the file holds when the result is taken. File times
        // come from a clock that ticks every few milliseconds: a file last changed
        // in the current tick could change again unseen, so it is decoded again at
        // its turn.
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        const qint64 tick = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        FileState before = fileState(path);
        if (before.error == 0 && std::max(before.modified, before.changed) >= tick)
            before.error = -1; // never equal to a later state
        std::exception_ptr failure;
        try {
            Picture::LoadInto(path, m_decoded);
        } catch (...) {
            failure = std::current_exception();
        }
        const FileState after = fileState(path);
        lock.lock();
        m_before = before;
        m_after = after;
        m_failure = failure;
        m_job = Job::Done;
        m_changed.notify_all();
    }
}

void PictureLoader::load(const QString &path, Surface &target)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_job != Job::None && m_path == path) {
            m_changed.wait(lock, [this] { return m_job == Job::Done; });
            const bool current = m_before == m_after && fileState(path) == m_before;
            m_job = Job::None;
            if (current) {
                if (m_failure)
                    std::rethrow_exception(std::exchange(m_failure, nullptr));
                // The target's old pixel block is reused by the next decode.
                std::swap(target, m_decoded);
                return;
            }
        }
    }
    Surface loaded;
    Picture::LoadInto(path, loaded);
    std::swap(target, loaded);
}
