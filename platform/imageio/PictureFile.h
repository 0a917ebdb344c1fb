#pragma once

#include <QByteArray>
#include <QString>

// A picture file opened for decoding. The file is opened without waiting (a name
// swapped for a pipe cannot block) and judged by what was opened, never by its
// name; it is read into our own buffers, never mapped, so a file cut short while
// it is read only ends early instead of faulting.
class PictureFile {
public:
    // Raises 53 for a missing file, 75 for something that is not a regular file,
    // 70 for one that may not be read.
    explicit PictureFile(const QString &path);
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    // The file's size when it was opened.
    qint64 size() const { return m_size; }
    qint64 position() const { return m_position; }

    // Copies up to bytes bytes from the current position; fewer only where the file
    // ends (or was cut short since it was opened).
    qint64 read(void *to, qint64 bytes);
    // Exactly bytes bytes, or raises 481: the picture is cut off.
    void readExactly(void *to, qint64 bytes);
    // Moves the position; past the end every read gives nothing.
    void seek(qint64 position);
    // Reads at the current position into the internal buffer and hands it out:
    // up to bytes bytes, empty at the end. Valid until the next call.
    QByteArrayView next(qint64 bytes);

    // The first bytes of the file (up to 64), for recognising its format.
    QByteArrayView head() const { return QByteArrayView(m_head, m_headSize); }

    // The whole file in one buffer of our own; raises 481 when it turns out shorter
    // than it was when opened.
    QByteArray readAll();

    // True once a read met the end of the file before the size it had when opened:
    // the file was cut short while it was read.
    bool cutShort() const { return m_cutShort; }

private:
    qint64 readAt(qint64 position, char *to, qint64 bytes);
    // Makes the read-ahead buffer hold the bytes from position on, if any.
    void fill(qint64 position);

    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_position = 0;
    bool m_cutShort = false;
    char m_head[64];
    int m_headSize = 0;
    // Read ahead, so that a decoder asking for a few bytes at a time costs no
    // system call each.
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qint64 m_bufferBytes = 0;
};
