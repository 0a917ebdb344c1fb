#pragma once
// A folder tree of the shape of a system's /usr: 17,500 folders (the root
// included), 142,000 empty files, irregular depth and fan-out, a few folders with
// thousands of files, some hidden names and some "~" names. Made the same way on
// every run from a fixed seed.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace FolderTree {

inline constexpr int Folders = 17500;
inline constexpr int Files = 142000;

struct Shape {
    std::vector<std::string> folders; // relative paths, "" is the root
    std::vector<int> parent;
    std::vector<std::vector<std::string>> files; // bare names per folder
    int hiddenFiles = 0;                         // names starting with "." (left out by a scan)
    int tildeFiles = 0;                          // names starting with "~" (left out by a scan)
    int folderCount = 0;
    int fileCount = 0;
};

// The full shape, or one part in `part` of it for a quick look.
Shape MakeShape(int part = 1);

// Creates the tree under root (which must exist); false when the system refuses.
bool Build(const QString &root, const Shape &shape);

// Files a scan of the whole tree under a root path of rootLength characters lists:
// every file but the hidden and "~" ones, in every folder the scan reaches (one
// below a folder whose path is 260 characters or more is not reached).
int ListedFiles(const Shape &shape, int rootLength);

} // namespace FolderTree
