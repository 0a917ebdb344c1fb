/*
 * Reads picture headers on one worker thread while the owner's thread keeps the last answers.
 * request gathers paths, and a zero-interval timer runs hand on the next event-loop pass to queue
 * them and wake the worker. The worker stats each path and reuses an answer stored under the same
 * identity, or reads the header. The first answer of a batch posts deliver, which merges answers
 * into m_known, counts them off m_outstanding and emits updated.
 */
#include "platform/imageio/PictureHeaderCache.h"

#include "common/Failure.h"

#include <QFile>
#include <QMetaObject>

#include <sys/stat.h>

PictureHeaderCache::PictureHeaderCache(QObject *parent) : QObject(parent)
{
    // A command that changes a thousand entries wakes the worker once, not a thousand times.
    m_handTimer.setSingleShot(true);
    m_handTimer.setInterval(0);
    connect(&m_handTimer, &QTimer::timeout, this, &PictureHeaderCache::hand);
    m_worker = std::thread([this] { work(); });
}

PictureHeaderCache::~PictureHeaderCache()
{
    {
        std::lock_guard lock(m_mutex);
        // The worker checks m_stop before the queue, so paths still queued are dropped and join
        // returns after at most the header read under way.
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

const PictureHeader::Info *PictureHeaderCache::known(const QString &path) const
{
    const auto found = m_known.constFind(path);
    // The pointer is into m_known, and a later deliver that inserts may rehash it, so it is not to
    // be kept.
    return found == m_known.cend() ? nullptr : &found.value();
}

void PictureHeaderCache::request(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_toHand << paths;
    // Each path is counted, duplicates too, and deliver subtracts one per answer, so busy() stays
    // true until all are answered.
    m_outstanding += int(paths.size());
    if (!m_handTimer.isActive())
        m_handTimer.start();
}

void PictureHeaderCache::hand()
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.insert(m_queue.end(), m_toHand.begin(), m_toHand.end());
    }
    // m_toHand is the owner's thread only, so it is cleared outside the lock.
    m_toHand.clear();
    m_wake.notify_one();
}

bool PictureHeaderCache::busy() const
{
    return m_outstanding > 0;
}

void PictureHeaderCache::work()
{
    for (;;) {
        QString path;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            path = std::move(m_queue.front());
            m_queue.pop_front();
        }
        PictureHeader::Info info;
        struct stat status;
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            const Identity identity{
                quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
            const auto cached = m_byIdentity.constFind(identity);
            if (cached != m_byIdentity.cend()) {
                info = cached.value();
            } else {
                info = PictureHeader::Read(path);
                // A file that could not be opened may be readable later with the same identity.
                if (info.kind != PictureHeader::Kind::Unreadable ||
                    info.error == Err::InvalidPicture)
                    m_byIdentity.insert(identity, info);
            }
        } else {
            info = PictureHeader::Read(path); // the reason, as the load would give it
        }
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            // Only an empty list posts a delivery, and deliver empties it again, so each answer is
            // carried by exactly one delivery.
            first = m_answers.empty();
            m_answers.emplace_back(std::move(path), std::move(info));
        }
        // One delivery carries every answer that arrived before it runs.
        if (first)
            QMetaObject::invokeMethod(this, &PictureHeaderCache::deliver, Qt::QueuedConnection);
    }
}

void PictureHeaderCache::deliver()
{
    std::vector<std::pair<QString, PictureHeader::Info>> answers;
    {
        std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    QStringList changed;
    for (auto &[path, info] : answers) {
        auto found = m_known.find(path);
        if (found == m_known.end()) {
            m_known.insert(path, info);
            changed << path;
        } else if (!(found.value() == info)) {
            found.value() = std::move(info);
            changed << path;
        }
    }
    m_outstanding -= int(answers.size());
    // Answers that only confirm what was known change nothing on screen.
    if (!changed.isEmpty())
        emit updated(changed);
}
