#pragma once

#include "platform/imageio/PictureHeader.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Reads picture headers on a worker thread and keeps what it learnt by file identity
// (device, inode, size, modification time): a file seen before costs one stat, a
// file changed since is read again. What is known is read on the owner's thread
// without waiting.
class PictureHeaderCache : public QObject {
    Q_OBJECT
public:
    explicit PictureHeaderCache(QObject *parent = nullptr);
    ~PictureHeaderCache() override;

    // The header last learnt for this path, or none yet.
    const PictureHeader::Info *known(const QString &path) const;

    // Checks these paths (again) on the worker, in this order. What is known stays
    // known meanwhile; updated() tells when answers arrived. Requests made by one
    // command reach the worker together, when the event loop runs next.
    void request(const QStringList &paths);

    // True until every request so far has been answered here.
    bool busy() const;

signals:
    // Answers arrived that made the headers of these paths new or different.
    void updated(const QStringList &paths);

private:
    struct Identity {
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
        friend size_t qHash(const Identity &id, size_t seed = 0)
        {
            return qHashMulti(seed, id.device, id.inode, id.size, id.modified);
        }
    };

    void work();
    void hand();
    void deliver();

    // The owner's thread only.
    QHash<QString, PictureHeader::Info> m_known;
    int m_outstanding = 0;
    QStringList m_toHand;
    QTimer m_handTimer;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::deque<QString> m_queue;
    std::vector<std::pair<QString, PictureHeader::Info>> m_answers;

    // The worker's only.
    QHash<Identity, PictureHeader::Info> m_byIdentity;

    std::thread m_worker;
};
