/*
 * Closes descriptors at once, or on a detached thread when one can be started.
 */
#include "platform/system/Descriptor.h"

#include <thread>

#include <unistd.h>

void CloseHere(int fd)
{
    ::close(fd);
}

void CloseElsewhere(int fd)
{
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (...) {
        ::close(fd); // no thread to be had
    }
}
