#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Decodes listed pictures whole, one at a time on a thread of the lowest priority,
// to find those whose header reads but whose data does not (a file cut off, or
// corrupt): a header alone cannot tell. Any new queue replaces the old one, so a
// change of the list cancels what was still waiting; the decode under way is let
// finish and its answer kept. Answers are read on the owner's thread.
class EntryDecodeCheck : public QObject {
    Q_OBJECT
public:
    explicit EntryDecodeCheck(QObject *parent = nullptr);
    ~EntryDecodeCheck() override;

    // Decodes these paths, in this order, skipping those already answered.
    void check(const QStringList &paths);
    // Drops every answer (files may have changed on disk) and the queue.
    void forget();
    // True when the path was decoded and failed; false when it loaded or is unknown.
    bool damaged(const QString &path) const { return m_damaged.value(path, false); }
    bool decoded(const QString &path) const { return m_damaged.contains(path); }
    bool busy() const;

signals:
    // Answers arrived for these paths.
    void checked(const QStringList &paths);

private:
    void work();
    void deliver();

    QHash<QString, bool> m_damaged; // the owner's thread only
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    std::deque<std::pair<QString, bool>> m_answers;
    bool m_working = false;
    int m_generation = 0; // answers made before forget() are dropped
    bool m_stop = false;
    std::thread m_thread;
};
