/*
 * Builds the same synthetic folder tree on every run for the benchmarks. MakeShape grows folder
 * paths level by level from a seeded generator, then spreads file names over them. ListedFiles
 * counts the files a scan would list, and Build creates the tree on disk. The vectors in Shape run
 * in parallel by folder index, and a parent always has a lower index than its children.
 * ListedFiles relies on that order to judge each parent first, and Build relies on it to make each
 * parent folder before its children.
 */
#include "FolderTree.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderTree {

namespace {

// A fixed generator, so every run and every machine builds the same tree.
struct Random {
    uint64_t state = 0x2016'2021'0831ULL;
    uint32_t next()
    {
        // A 64-bit linear congruential step; unsigned overflow wraps modulo 2^64, which the
        // language defines.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the top 31 bits are returned, because the low bits of such a generator repeat
        // quickly.
        return uint32_t(state >> 33);
    }
    // n must be positive; the modulo favours small values slightly, which does not matter for
    // shaping a tree.
    int below(int n) { return int(next() % uint32_t(n)); }
};

std::string word(Random &random, int shortest, int longest)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    // The length is between shortest and longest, both included; for 3 to 14, below(12) gives
    // 0..11, plus 3.
    const int length = shortest + random.below(longest - shortest + 1);
    std::string w;
    for (int i = 0; i < length; ++i)
        w += letters[random.below(i == 0 ? 26 : int(sizeof letters) - 1)];
    return w;
}

} // namespace

Shape MakeShape(int part)
{
    const int folders = Folders / part;
    const int files = Files / part;
    // Folders a level below the root on a Debian system's /usr (17,917 in all),
    // so paths are as deep as there.
    static const int usrLevels[] = {12,  278, 1688, 1478, 1859, 3254, 4214, 3090, 1175,
                                    498, 188, 117,  46,   12,   3,    1,    1,    2};
    static const char *const extensions[] = {".h",   ".so",  ".py",  ".png",     ".jpg", ".gz",
                                             ".txt", ".svg", ".mo",  "",         ".pm",  ".conf",
                                             ".js",  ".css", ".bmp", ".desktop", ".xml", ".1.gz"};
    Random random;
    Shape shape;
    shape.folderCount = folders;
    shape.fileCount = files;
    // Index 0 is the root, with an empty path and no parent.
    shape.folders.push_back("");
    shape.parent.push_back(-1);
    int usrTotal = 0;
    for (int n : usrLevels)
        usrTotal += n;
    // Each level's folders hang under the level above, most under a few of them.
    int previousFirst = 0, previousCount = 1;
    for (size_t level = 0; level < std::size(usrLevels); ++level) {
        const int remaining = folders - int(shape.folders.size());
        // Each level gets its share of the folders after the root, rounded; at part 1, level 0
        // gets 12 * 17499 / usrTotal ≈ 11.7, which rounds to 12.
        int count = int(double(usrLevels[level]) * (folders - 1) / usrTotal + 0.5);
        // The last level takes whatever is left, and rounding never overshoots, so the total is
        // exactly folders.
        if (level + 1 == std::size(usrLevels) || count > remaining)
            count = remaining;
        const int first = int(shape.folders.size());
        for (int i = 0; i < count; ++i) {
            const double u = double(random.next()) / 4294967296.0;
            // Squaring u pulls parents toward the start of the level above; with 278 candidates, u
            // = 0.5 picks offset 69.
            const int p = previousFirst + int(previousCount * u * u);
            // The index suffix keeps every folder name unique.
            std::string name = word(random, 3, 14) + std::to_string(shape.folders.size());
            if (random.below(100) == 0)
                name = "." + name; // hidden folders are looked into
            shape.folders.push_back(shape.folders[p].empty() ? name
                                                             : shape.folders[p] + "/" + name);
            shape.parent.push_back(p);
        }
        // An empty level leaves the level above as the parents of the next one.
        if (count > 0) {
            previousFirst = first;
            previousCount = count;
        }
    }

    shape.files.resize(folders);
    // Three crowded folders, like bin and the library folders; the rest spread with
    // half of them over a tenth of the folders.
    const int crowded[] = {2600 / part, 1900 / part, 1300 / part};
    int placed = 0;
    for (int c = 0; c < 3; ++c) {
        // The crowded folders are indices 1, 8 and 15, all near the top of the tree.
        const int folder = 1 + c * 7;
        for (int i = 0; i < crowded[c]; ++i)
            shape.files[folder].push_back(word(random, 3, 18) + std::to_string(placed++));
    }
    while (placed < files) {
        // Indices below folders / 10 belong to the shallowest levels, so half the files gather
        // there.
        const int folder = random.below(2) ? random.below(folders) : random.below(folders / 10);
        shape.files[folder].push_back(word(random, 3, 18) + std::to_string(placed++));
    }
    for (auto &names : shape.files) {
        for (std::string &name : names) {
            name += extensions[random.below(int(std::size(extensions)))];
            const int kind = random.below(1000);
            if (kind < 5) {
                name = "." + name;
                ++shape.hiddenFiles;
            } else if (kind < 7) {
                name = "~" + name;
                ++shape.tildeFiles;
            }
        }
    }
    return shape;
}

int ListedFiles(const Shape &shape, int rootLength)
{
    std::vector<bool> reached(shape.folders.size(), false);
    int listed = 0;
    for (size_t i = 0; i < shape.folders.size(); ++i) {
        const int p = shape.parent[i];
        // The parent's path with its closing "/" must be shorter than 260 characters.
        reached[i] = p < 0 || (reached[p] && rootLength + 1 + int(shape.folders[p].size()) +
                                                     (shape.folders[p].empty() ? 0 : 1) <
                                                 260);
        if (!reached[i])
            continue;
        for (const std::string &name : shape.files[i]) {
            if (name[0] != '.' && name[0] != '~')
                ++listed;
        }
    }
    return listed;
}

bool Build(const QString &root, const Shape &shape)
{
    const std::string base = QFile::encodeName(root).toStdString();
    for (size_t i = 0; i < shape.folders.size(); ++i) {
        const std::string folder = shape.folders[i].empty() ? base : base + "/" + shape.folders[i];
        // The root must already exist; a folder that already exists makes mkdir fail, so Build
        // needs a fresh root.
        if (i > 0 && mkdir(folder.c_str(), 0755) != 0)
            return false;
        for (const std::string &name : shape.files[i]) {
            const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                return false;
            close(fd);
        }
    }
    return true;
}

} // namespace FolderTree
