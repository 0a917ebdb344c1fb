/*
 * Opens a regular file named by path and reads it for decoders, turning open failures into the
 * program's file errors. The constructor checks the name with stat, opens it, checks the opened
 * descriptor again and reads the head. Every read goes through readAt, which uses pread at
 * explicit offsets and records when the file ends before its opening size. read, next and seek
 * share one position and a 64 KiB read-ahead buffer; readAll and the head read ignore both.
 */
#include "platform/imageio/PictureFile.h"

#include "common/Failure.h"
#include "common/NativeNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the read-ahead buffer; a request whose unbuffered rest is at least this size bypasses
// it.
constexpr qint64 ReadAhead = qint64(64) * 1024;

// Names that do not resolve give FileNotFound, refused access gives PermissionDenied, and any
// other error gives PathFileAccess.
[[noreturn]] void raiseForOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        Raise(Err::FileNotFound);
    case EACCES:
    case EPERM:
        Raise(Err::PermissionDenied);
    default:
        Raise(Err::PathFileAccess);
    }
}

} // namespace

PictureFile::PictureFile(const QString &path)
{
    if (path.isEmpty())
        Raise(Err::FileNotFound);
    const QByteArray name = NativeNames::encode(path);
    // Devices are never opened at all (opening some has effects of its own); what
    // is finally trusted is the check of the opened descriptor below.
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        raiseForOpenError(errno);
    if (!S_ISREG(info.st_mode))
        Raise(Err::PathFileAccess);
    do {
        m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        raiseForOpenError(errno);
    // The name may have been swapped for a pipe or a device since it was looked at.
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        Raise(Err::PathFileAccess);
    }
    m_size = qint64(info.st_size);
    // Read through readAt at offset 0, so the position stays 0; a file under 64 bytes gives a
    // shorter head.
    m_headSize = int(readAt(0, m_head, qint64(sizeof m_head)));
}

PictureFile::~PictureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Loops because pread may return fewer bytes than asked. If the file was opened at 1000 bytes and
// shrank to 950, reading 200 from 900 returns 50 and flags cutShort; at 1000 bytes it returns 100
// and flags nothing.
qint64 PictureFile::readAt(qint64 position, char *to, qint64 bytes)
{
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(m_fd, to + done, size_t(bytes - done), off_t(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end, or a read error: either way no more bytes
        done += got;
    }
    if (done < bytes && position + done < m_size)
        m_cutShort = true;
    return done;
}

void PictureFile::fill(qint64 position)
{
    // The buffer only grows, so later fills reuse its allocation; m_bufferBytes is 0 past the end.
    if (m_buffer.size() < ReadAhead)
        m_buffer.resize(ReadAhead);
    m_bufferStart = position;
    m_bufferBytes = readAt(position, m_buffer.data(), ReadAhead);
}

qint64 PictureFile::read(void *to, qint64 bytes)
{
    char *out = static_cast<char *>(to);
    qint64 done = 0;
    while (done < bytes) {
        const qint64 offset = m_position - m_bufferStart;
        if (offset >= 0 && offset < m_bufferBytes) {
            const qint64 part = std::min(bytes - done, m_bufferBytes - offset);
            std::memcpy(out + done, m_buffer.constData() + offset, size_t(part));
            done += part;
            m_position += part;
            continue;
        }
        // For example, asking for 100,000 bytes with 10,000 buffered copies those first, then
        // reads the remaining 90,000 directly; readAt has already read all it could, so the loop
        // ends.
        if (bytes - done >= ReadAhead) {
            const qint64 got = readAt(m_position, out + done, bytes - done);
            done += got;
            m_position += got;
            break;
        }
        fill(m_position);
        if (m_bufferBytes == 0)
            break;
    }
    return done;
}

void PictureFile::readExactly(void *to, qint64 bytes)
{
    if (read(to, bytes) != bytes)
        Raise(Err::InvalidPicture);
}

// The buffer is kept; the next read or next checks whether the new position falls inside it.
void PictureFile::seek(qint64 position)
{
    m_position = std::max<qint64>(0, position);
}

QByteArrayView PictureFile::next(qint64 bytes)
{
    qint64 offset = m_position - m_bufferStart;
    if (offset < 0 || offset >= m_bufferBytes) {
        fill(m_position);
        offset = 0;
    }
    // The view never crosses the buffer's end, so it may be shorter than asked even mid-file: with
    // the buffer holding bytes 0 to 65,535 and the position at 65,000, asking for 1000 gives 536.
    const qint64 part = std::min(bytes, m_bufferBytes - offset);
    const QByteArrayView view(m_buffer.constData() + offset, part);
    m_position += part;
    return view;
}

// Reads from offset 0 regardless of the position, then leaves the position at the end.
QByteArray PictureFile::readAll()
{
    QByteArray all(m_size, Qt::Uninitialized);
    const qint64 got = readAt(0, all.data(), m_size);
    if (got < m_size)
        Raise(Err::InvalidPicture);
    m_position = m_size;
    return all;
}
