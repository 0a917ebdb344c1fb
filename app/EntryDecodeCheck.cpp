/*
 * Runs a worker thread that pops paths from a mutex-guarded queue, decodes each whole with
 * Picture::Load and appends its answer to a batch; the first answer into an empty batch posts
 * deliver() to the owner's thread, which moves the whole batch into m_damaged and emits checked. A
 * generation number, raised by forget(), drops answers from decodes begun before it.
 */
#include "app/EntryDecodeCheck.h"

#include "common/Failure.h"
#include "platform/imageio/Picture.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

EntryDecodeCheck::EntryDecodeCheck(QObject *parent) : QObject(parent)
{
    // Started in the body, once every member the worker reads has been constructed.
    m_thread = std::thread([this] { work(); });
}

EntryDecodeCheck::~EntryDecodeCheck()
{
    {
        std::lock_guard lock(m_mutex);
        // Clearing the queue means join() waits only for a decode already under way.
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void EntryDecodeCheck::check(const QStringList &paths)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        for (const QString &path : paths) {
            if (!m_damaged.contains(path))
                m_queue.push_back(path);
        }
    }
    m_wake.notify_all();
}

void EntryDecodeCheck::forget()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_answers.clear();
    ++m_generation;
    m_damaged.clear();
}

bool EntryDecodeCheck::busy() const
{
    std::lock_guard lock(m_mutex);
    // Answers not yet delivered count as busy too, since m_damaged does not hold them yet.
    return m_working || !m_queue.empty() || !m_answers.empty();
}

void EntryDecodeCheck::work()
{
    // Below everything else the program does, the run's decoders included.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
    for (;;) {
        QString path;
        int generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            path = std::move(m_queue.front());
            m_queue.pop_front();
            generation = m_generation;
            // Set under the same lock as the pop, so busy() cannot see an empty queue before the
            // decode is marked.
            m_working = true;
        }
        bool damaged = false;
        try {
            Picture::Load(path);
        } catch (const Failure &failure) {
            // Only a picture's own data counts: a file that went or a machine short
            // of memory says nothing about the file.
            damaged = failure.Number == Err::InvalidPicture;
        } catch (...) {
        }
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            m_working = false;
            if (generation != m_generation)
                continue;
            first = m_answers.empty();
            m_answers.emplace_back(std::move(path), damaged);
        }
        // Later answers join the batch already waiting for that call, so a burst of fast decodes
        // costs one delivery.
        if (first)
            QMetaObject::invokeMethod(this, &EntryDecodeCheck::deliver, Qt::QueuedConnection);
    }
}

void EntryDecodeCheck::deliver()
{
    std::deque<std::pair<QString, bool>> answers;
    {
        std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    QStringList paths;
    for (auto &[path, damaged] : answers) {
        m_damaged.insert(path, damaged);
        paths << path;
    }
    if (!paths.isEmpty())
        emit checked(paths);
}
