#include "platform/imageio/PictureLoader.h"

#include "common/Failure.h"
#include "common/NativeNames.h"
#include "platform/imageio/Picture.h"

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
    for (Slot &slot : m_slots) {
        if (slot.worker.joinable())
            slot.worker.join();
    }
}

PictureLoader::FileState PictureLoader::fileState(const QString &path)
{
    FileState state;
    struct stat info;
    if (path.isEmpty() || ::stat(NativeNames::encode(path).constData(), &info) != 0) {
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

PictureLoader::Slot *PictureLoader::slotFor(const QString &path, QSize clip)
{
    for (Slot &slot : m_slots) {
        if (slot.job != Job::None && slot.path == path && slot.clip == clip)
            return &slot;
    }
    return nullptr;
}

bool PictureLoader::queue(const QString &path, QSize clip)
{
    const auto free = std::find_if(m_slots.begin(), m_slots.end(),
                                   [](const Slot &slot) { return slot.job == Job::None; });
    if (free == m_slots.end())
        return false;
    // Without a worker the request is not made: a load then reads the file itself.
    if (!free->worker.joinable())
        free->worker = std::thread(&PictureLoader::run, this, std::ref(*free));
    free->job = Job::Queued;
    free->path = path;
    free->clip = clip;
    free->failure = nullptr;
    free->next.clear();
    return true;
}

void PictureLoader::prefetch(const QStringList &paths, QSize clip)
{
    {
        std::lock_guard lock(m_mutex);
        for (Slot &slot : m_slots) {
            slot.next.clear();
            // A decode under way finishes; its result is dropped later.
            if (slot.job != Job::Running && (!paths.contains(slot.path) || slot.clip != clip))
                slot.job = Job::None;
        }
        for (const QString &path : paths) {
            if (!slotFor(path, clip) && !queue(path, clip))
                break;
        }
    }
    m_changed.notify_all();
}

void PictureLoader::prefetchFirstAndNext(const QString &first, const QString &next)
{
    {
        std::lock_guard lock(m_mutex);
        for (Slot &slot : m_slots) {
            slot.next.clear();
            if (slot.job != Job::Running)
                slot.job = Job::None;
        }
        Slot *slot = slotFor(first, QSize());
        if (!slot && queue(first, QSize()))
            slot = slotFor(first, QSize());
        if (slot)
            slot->next = next;
    }
    m_changed.notify_all();
}

void PictureLoader::sized(Slot &slot, QSize kept)
{
    {
        std::lock_guard lock(m_mutex);
        const QString next = std::exchange(slot.next, QString());
        if (next.isEmpty() || m_stop || slotFor(next, kept))
            return;
        try {
            queue(next, kept);
        } catch (...) {
            return; // no thread to be had: the entry is read at its turn
        }
    }
    m_changed.notify_all();
}

Surface PictureLoader::takeSpare()
{
    std::lock_guard lock(m_mutex);
    Slot *spare = nullptr;
    for (Slot &slot : m_slots) {
        if (slot.job != Job::Queued && slot.job != Job::Running &&
            (!spare || slot.decoded.byteCount() > spare->decoded.byteCount()))
            spare = &slot;
    }
    if (!spare)
        return Surface();
    spare->job = Job::None;
    return std::exchange(spare->decoded, Surface());
}

void PictureLoader::run(Slot &slot)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || slot.job == Job::Queued; });
        if (m_stop)
            return;
        slot.job = Job::Running;
        const QString path = slot.path;
        DecodeRequest request;
        request.clip = slot.clip;
        request.sized = [this, &slot](QSize kept) { sized(slot, kept); };
        lock.unlock();
        // The file's state before and after the decode tells whether what was
        // decoded is still what the file holds when the result is taken. File times
        // come from a clock that ticks every few milliseconds: a file last changed
        // in the current tick could change again unseen, so it is decoded again at
        // its turn.
        FileState before, after;
        before.error = -1; // a state not read is never trusted
        after.error = -2;
        std::exception_ptr failure;
        try {
            timespec now;
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            const qint64 tick = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
            before = fileState(path);
            if (before.error == 0 && std::max(before.modified, before.changed) >= tick)
                before.error = -1;
            Picture::LoadInto(path, slot.decoded, request);
        } catch (...) {
            // Whatever fails here, also running out of memory, is the load's own
            // outcome: a thread never lets it escape.
            failure = std::current_exception();
        }
        try {
            after = fileState(path);
        } catch (...) {
            after.error = -2;
        }
        lock.lock();
        slot.before = before;
        slot.after = after;
        slot.failure = failure;
        slot.job = Job::Done;
        m_changed.notify_all();
    }
}

void PictureLoader::waitForWorkers()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        return std::none_of(m_slots.begin(), m_slots.end(), [](const Slot &slot) {
            return slot.job == Job::Queued || slot.job == Job::Running;
        });
    });
}

bool PictureLoader::giveWay()
{
    std::unique_lock lock(m_mutex);
    bool gave = false;
    const auto busy = [this] {
        return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot &slot) {
            return slot.job == Job::Queued || slot.job == Job::Running;
        });
    };
    do {
        for (Slot &slot : m_slots) {
            slot.next.clear(); // no decode starts from one that finishes now
            if (slot.job == Job::Running)
                continue;
            gave = gave || slot.job == Job::Queued || !slot.decoded.isNull();
            slot.job = Job::None;
            slot.failure = nullptr;
            slot.decoded = Surface();
        }
        if (busy())
            gave = true;
        m_changed.wait(lock, [&] {
            return std::none_of(m_slots.begin(), m_slots.end(),
                                [](const Slot &slot) { return slot.job == Job::Running; });
        });
    } while (busy() || std::any_of(m_slots.begin(), m_slots.end(),
                                   [](const Slot &slot) { return !slot.decoded.isNull(); }));
    return gave;
}

void PictureLoader::load(const QString &path, Surface &target, QSize clip)
{
    try {
        loadNow(path, target, clip);
    } catch (...) {
        // The picture in hand never loses to the look-ahead: refused for want of
        // memory while later entries hold some, it is loaded again once they have
        // given it back, and they are read at their own turn.
        const Failure failure = CaptureCurrentFailure();
        if (failure.Number != Err::OutOfMemory || !giveWay())
            throw;
        Surface loaded;
        DecodeRequest request;
        request.clip = clip;
        Picture::LoadInto(path, loaded, request);
        std::swap(target, loaded);
    }
}

void PictureLoader::loadNow(const QString &path, Surface &target, QSize clip)
{
    {
        std::unique_lock lock(m_mutex);
        if (Slot *slot = slotFor(path, clip)) {
            m_changed.wait(
                lock, [slot] { return slot->job != Job::Queued && slot->job != Job::Running; });
            const bool taken = slot->job == Job::Done;
            const bool current =
                taken && slot->before == slot->after && fileState(path) == slot->before;
            slot->job = Job::None;
            if (current) {
                ++m_resultsTaken;
                if (slot->failure)
                    std::rethrow_exception(std::exchange(slot->failure, nullptr));
                // The target's old pixel block is reused by a later decode.
                std::swap(target, slot->decoded);
                return;
            }
            // The load made now must not find the memory held by a result it does
            // not use.
            slot->decoded = Surface();
        }
    }
    Surface loaded;
    DecodeRequest request;
    request.clip = clip;
    Picture::LoadInto(path, loaded, request);
    std::swap(target, loaded);
}
