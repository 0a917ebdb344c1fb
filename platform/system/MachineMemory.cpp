/*
 * Works out how many bytes this process can still take, reading the kernel's text files under
 * /proc and /sys and the process's resource limits anew at each call. Three estimates are made:
 * memory the system reports available, room under each memory control-group limit up the group
 * hierarchy, and room under the address-space and data limits. Each is Unlimited when unknown, and
 * available() takes the least. An unreadable file gives empty text, which the parsing helpers turn
 * into -1.
 */
#include "platform/system/MachineMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace MachineMemory {

namespace {

// Stands for "no bound"; a group limit at or above it is treated as none.
constexpr qint64 Unlimited = std::numeric_limits<qint64>::max() / 4;

// The whole of a small text file such as those under /proc and /sys.
std::string readSmallFile(const std::string &path)
{
    std::string text;
    // The "e" mode, a glibc extension, opens the file close-on-exec.
    if (FILE *file = std::fopen(path.c_str(), "re")) {
        char buffer[4096];
        size_t got;
        // Reading stops once 1 MiB has been gathered, so the text ends at most one buffer past
        // that.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1 << 20))
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// The number after "key" at the start of a line, or -1.
qint64 fieldOf(const std::string &text, const char *key)
{
    const std::string wanted = std::string(key);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        // Matches only at a line's start: "MemAvailable:   8000 kB" skips ": " and yields 8000.
        if (text.compare(at, wanted.size(), wanted) == 0) {
            const char *number = text.c_str() + at + wanted.size();
            while (*number == ' ' || *number == ':' || *number == '\t')
                ++number;
            if (*number >= '0' && *number <= '9')
                return std::strtoll(number, nullptr, 10);
        }
        at = end + 1;
    }
    return -1;
}

qint64 numberIn(const std::string &text)
{
    // A limit file holding "max" (no limit) reads as -1 here.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// What the system could still hand out without swapping or reclaiming in earnest.
qint64 systemAvailable()
{
    const qint64 kib = fieldOf(readSmallFile("/proc/meminfo"), "MemAvailable");
    // The field is in KiB: 8000 becomes 8,192,000 bytes; without the field there is no bound.
    return kib < 0 ? Unlimited : kib * 1024;
}

// Room left under the memory limits of the control groups this process lives in.
// Reclaimable file cache is not counted as used.
qint64 controlGroupAvailable()
{
    qint64 room = Unlimited;
    // Systems that mount both hierarchies keep the unified one apart.
    const std::string unifiedRoot = ::access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0
                                        ? "/sys/fs/cgroup"
                                        : "/sys/fs/cgroup/unified";
    // Each line is "id:controllers:path": "0::/a/b" is the unified hierarchy, "4:memory:/a" a
    // legacy one with the memory controller.
    const std::string groups = readSmallFile("/proc/self/cgroup");
    size_t at = 0;
    while (at < groups.size()) {
        const size_t end = std::min(groups.find('\n', at), groups.size());
        const std::string line = groups.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        bool memory = false;
        // Walks the comma-separated controllers; "<=" still tests an empty list once.
        for (size_t c = 0; c <= controllers.size();) {
            const size_t comma = std::min(controllers.find(',', c), controllers.size());
            memory = memory || controllers.compare(c, comma - c, "memory") == 0;
            c = comma + 1;
        }
        if (!unified && !memory)
            continue;
        // A limit set on any group above counts too.
        for (;;) {
            const std::string dir = (unified ? unifiedRoot : std::string("/sys/fs/cgroup/memory")) +
                                    (path == "/" ? std::string() : path);
            const qint64 limit =
                numberIn(readSmallFile(dir + (unified ? "/memory.max" : "/memory.limit_in_bytes")));
            if (limit > 0 && limit < Unlimited) {
                const qint64 usage = numberIn(
                    readSmallFile(dir + (unified ? "/memory.current" : "/memory.usage_in_bytes")));
                const std::string stat = readSmallFile(dir + "/memory.stat");
                const qint64 cache = std::max<qint64>(
                    0, fieldOf(stat, unified ? "inactive_file" : "total_inactive_file"));
                if (usage >= 0)
                    room = std::min(room, limit - std::max<qint64>(0, usage - cache));
            }
            if (path.empty() || path == "/")
                break;
            const size_t slash = path.rfind('/');
            path =
                slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
        }
    }
    return room;
}

// Room left under the process's own limits on address space and data.
qint64 processLimitsAvailable()
{
    qint64 room = Unlimited;
    const std::string statm = readSmallFile("/proc/self/statm");
    qint64 pages[7] = {};
    // statm counts pages: the first figure is the whole address space, the sixth data plus stack.
    if (std::sscanf(statm.c_str(), "%lld %lld %lld %lld %lld %lld", &pages[0], &pages[1], &pages[2],
                    &pages[3], &pages[4], &pages[5]) == 6) {
        const qint64 page = sysconf(_SC_PAGESIZE);
        struct rlimit limit;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            room = std::min(room, qint64(limit.rlim_cur) - pages[0] * page);
        if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            room = std::min(room, qint64(limit.rlim_cur) - pages[5] * page);
    }
    return room;
}

} // namespace

qint64 available()
{
    // The tightest of the three bounds wins.
    return std::min({systemAvailable(), controlGroupAvailable(), processLimitsAvailable()});
}

} // namespace MachineMemory
