/*
 * Writes the pictures of a run to a video through the video module, which is loaded with dlopen on
 * first use and shared by every writer. open starts the module's encoder and a worker thread. add
 * scales each picture on the caller's thread into one of two slots, alternating, and hands that
 * slot to the worker, which encodes it as one frame. m_pendingSlot, m_stop, m_failure and m_frames
 * are shared under m_mutex. Any failure, or destroying a writer that was never finished, discards
 * the encoder and deletes the file.
 */
#include "platform/imageio/VideoWriter.h"

#include "platform/imageio/FormatDecoders.h"
#include "platform/system/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <dlfcn.h>

namespace {

struct Module {
    std::mutex mutex;
    const VideoModule::Table *table = nullptr;
    bool tried = false;
    QString problem;
    QString testingFolder;
};

Module &module()
{
    static Module m;
    return m;
}

// Loaded once; its code stays mapped until the program ends.
const VideoModule::Table *videoModule(QString &problem)
{
    Module &m = module();
    const std::lock_guard lock(m.mutex);
    // tried is set before loading, so a failed load is reported again without retrying until
    // useModuleFolderForTesting resets it.
    if (!m.tried) {
        m.tried = true;
        const QString folder = !m.testingFolder.isEmpty() ? m.testingFolder
                                                          : FormatDecoders::programFolder() + u'/' +
                                                                QLatin1String(VideoModule::Folder);
        const QString path = folder + u'/' + QLatin1String(VideoModule::FileName);
        // RTLD_NOW resolves every symbol here, so a missing dependency of the module fails at load
        // rather than at its first call.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = dlerror();
            m.problem = reason ? QString::fromLocal8Bit(reason) : path;
        } else {
            const auto entry = reinterpret_cast<VideoModule::EntryFunction>(
                dlsym(handle, VideoModule::EntryPoint));
            const VideoModule::Table *table = entry ? entry() : nullptr;
            // Matches checks the interface number and the sizes of Table and Settings, so a module
            // built against other declarations is refused.
            if (table && VideoModule::Matches(*table)) {
                m.table = table;
            } else {
                m.problem = path + QStringLiteral(": not the module of this program");
                dlclose(handle);
            }
        }
    }
    // problem is filled even on success; callers read it only when the table is null.
    problem = QStringLiteral("the video encoder cannot be loaded (") + m.problem + u')';
    return m.table;
}

constexpr std::size_t ErrorBytes = 512;

} // namespace

std::optional<VideoWriter::Container> VideoWriter::containerFor(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("mp4"))
        return Container::Mp4;
    if (extension == QLatin1String("webm"))
        return Container::WebM;
    if (extension == QLatin1String("webp"))
        return Container::WebP;
    return std::nullopt;
}

VideoWriter::~VideoWriter()
{
    if (!isOpen())
        return;
    stopThread();
    // An encoder still open here never reached finish, so its partial file is dropped.
    m_table->discard(m_encoder);
    m_encoder = nullptr;
    QFile::remove(m_path);
}

QString VideoWriter::open(const QString &path, Container container, Preset preset, QSize size,
                          QSize source, int fps)
{
    QString problem;
    m_table = videoModule(problem);
    if (!m_table)
        return problem;
    const VideoModule::Settings settings{
        container, preset, size.width(), size.height(), source.width(), source.height(), fps};
    std::array<char, ErrorBytes> error{};
    {
        const TerminationDeferred deferred;
        m_encoder = m_table->open(QFile::encodeName(path).constData(), settings, error.data(),
                                  error.size());
        // The file is made with the first frame: a file already there stays.
        if (!m_encoder)
            return QString::fromLocal8Bit(error.data());
    }
    m_path = path;
    m_source = source;
    m_stop = false;
    m_failure.clear();
    // -1 means no slot waits for the worker. m_lastSlot -1 means no picture yet, so finish has
    // nothing to hold.
    m_pendingSlot = -1;
    m_nextSlot = 0;
    m_lastSlot = -1;
    m_frames = 0;
    m_thread = std::thread([this] { work(); });
    return {};
}

void VideoWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_pendingSlot >= 0; });
        // A pending slot is encoded before a stop is honoured. The thread ends only when stopped
        // with nothing left.
        if (m_pendingSlot < 0)
            return;
        const int slot = m_pendingSlot;
        // The lock is released during encoding so add can scale into the other slot meanwhile.
        lock.unlock();
        std::array<char, ErrorBytes> error{};
        bool written = false;
        {
            // A signal waits for the frame: the file never ends inside one.
            const TerminationDeferred deferred;
            written = m_table->encode(m_encoder, slot, 1, error.data(), error.size());
        }
        lock.lock();
        if (written)
            ++m_frames;
        else
            m_failure = QString::fromLocal8Bit(error.data());
        // Clearing the slot wakes waitIdle. After a failure the thread ends, and the next waitIdle
        // returns the failure text.
        m_pendingSlot = -1;
        m_changed.notify_all();
        if (!written)
            return;
    }
}

QString VideoWriter::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pendingSlot < 0; });
    return m_failure;
}

void VideoWriter::stopThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // stopThread can run twice, as in finish followed by fail; the second call finds nothing to
    // join.
    if (m_thread.joinable())
        m_thread.join();
}

QString VideoWriter::fail(const QString &reason)
{
    stopThread();
    {
        const TerminationDeferred deferred;
        m_table->discard(m_encoder);
        m_encoder = nullptr;
        QFile::remove(m_path);
    }
    return reason;
}

QString VideoWriter::add(const Surface &picture)
{
    if (!isOpen())
        return {};
    // The slot is free once the thread is idle: it holds at most the other one.
    const QString failure = waitIdle();
    if (!failure.isEmpty())
        return fail(failure);
    if (picture.width() != m_source.width() || picture.height() != m_source.height())
        return fail(QStringLiteral("the pictures changed their size"));
    const int slot = m_nextSlot;
    std::array<char, ErrorBytes> error{};
    // Rows from the top: the surface keeps them bottom-up.
    if (!m_table->scale(m_encoder, slot, picture.scanLine(0), -picture.stride(), error.data(),
                        error.size()))
        return fail(QString::fromLocal8Bit(error.data()));
    {
        const std::lock_guard lock(m_mutex);
        m_pendingSlot = slot;
    }
    m_changed.notify_all();
    // Remembered so finish can encode this picture again as its held frames.
    m_lastSlot = slot;
    m_nextSlot = 1 - slot;
    return {};
}

QString VideoWriter::finish(int holdFrames)
{
    if (!isOpen())
        return {};
    const QString failure = waitIdle();
    stopThread();
    if (!failure.isEmpty())
        return fail(failure);
    std::array<char, ErrorBytes> error{};
    const TerminationDeferred deferred;
    bool finished = true;
    // The last picture is sent again as holdFrames frames: at 30 fps, 30 frames hold it one second
    // longer.
    if (holdFrames > 0 && m_lastSlot >= 0) {
        finished = m_table->encode(m_encoder, m_lastSlot, holdFrames, error.data(), error.size());
        if (finished)
            m_frames += holdFrames;
    }
    if (!finished)
        return fail(QString::fromLocal8Bit(error.data()));
    // The module frees the encoder whatever finish returns, so the pointer is cleared first and
    // the encoder is not used again.
    VideoModule::Encoder *encoder = std::exchange(m_encoder, nullptr);
    if (!m_table->finish(encoder, error.data(), error.size())) {
        // The encoder is already freed here, so the file is removed directly rather than through
        // fail.
        QFile::remove(m_path);
        return QString::fromLocal8Bit(error.data());
    }
    return {};
}

void VideoWriter::useModuleFolderForTesting(const QString &folder)
{
    Module &m = module();
    const std::lock_guard lock(m.mutex);
    m.testingFolder = folder;
    // The next videoModule call loads again from this folder. A module loaded before is not
    // closed.
    m.tried = false;
    m.problem.clear();
    m.table = nullptr;
}
