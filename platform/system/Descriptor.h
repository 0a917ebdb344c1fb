#pragma once

#include <utility>

// Closes a descriptor at once.
void CloseHere(int fd);
// Closes a descriptor on a thread of its own (at once when no thread can be had):
// the last close of a removed large file gives back its pages, which takes
// milliseconds the caller need not wait for.
void CloseElsewhere(int fd);

// Owns a file descriptor (-1: none) and closes it the given way when it goes or is
// replaced.
template <void (*Close)(int)> class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    OwnedDescriptor(OwnedDescriptor &&other) noexcept : m_fd(other.release()) {}
    OwnedDescriptor &operator=(OwnedDescriptor &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~OwnedDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Hands the descriptor over; this then owns none.
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            Close(old);
    }

private:
    int m_fd = -1;
};

// A folder, a probe, a file still named somewhere: closing costs nothing.
using Descriptor = OwnedDescriptor<CloseHere>;
// An output file that may have lost its last name: closed on a thread of its own.
using OutputDescriptor = OwnedDescriptor<CloseElsewhere>;
