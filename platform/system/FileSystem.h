#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// File-system queries in the desktop's terms: attribute bits, the root test, a
// folder's sub-folders and the exact-path directory search. Virtual so tests can
// stand in a folder that may not be listed, which the real system cannot show to root.
class FileSystem {
public:
    enum Attribute {
        ReadOnly = 1,
        Hidden = 2,
        System = 4,
        Directory = 16,
        Archive = 32,
        ReparsePoint = 1024
    };

    virtual ~FileSystem();

    // Directory 16, hidden 2 for a name starting with ".", read-only 1 when it may not
    // be written, archive 32 for a regular file, reparse point 1024 for a symbolic
    // link; never system. A trailing "/" is ignored. Raises 53 when nothing is there.
    virtual int attributes(const QString &path);
    // True for "/".
    virtual bool isRootFolder(const QString &folder);
    // The bare names of folder's direct sub-folders (links to folders too), in the
    // file system's listing order. Raises 70 when the folder may not be listed,
    // 76 when it is gone, 75 for any other refusal.
    virtual QStringList subFolderNames(const QString &folder);
    // The directory search for exactly path, folders included: the found bare name,
    // or the empty text (also for a path ending in "/").
    virtual QString findName(const QString &path);
    // Whether folder names an existing folder (links followed), as FolderExists tells.
    virtual bool folderExists(const QString &folder);
    // True for a root folder or one whose attribute value is neither 22 (hidden
    // system folder) nor 1046 (such a link). Raises as attributes() does.
    virtual bool mayLookInto(const QString &folder);
    // What a scan asks of every file it lists: true when path names a file that is
    // present (not a folder, a link to one, or nothing) and whose attribute value is
    // not exactly 34 (hidden and archive). Raises as attributes() does. plainFile
    // says the folder listing read the entry just now as a plain file (not a link).
    virtual bool isListable(const QString &path, bool plainFile = false);
    // Identifies the folder a path leads to (device and inode), so a scan can tell a
    // folder it meets again through a link; empty when it cannot be read.
    virtual QString folderIdentity(const QString &folder);

    // The real file system.
    static FileSystem &standard();

    // The questions one folder scan asks, for the scan's lifetime only. A pass that
    // meets a folder asks folderExists first, then the others about the same text.
    // The plain file system answers each through the methods above, one by one.
    class Scan {
    public:
        // How a pass meets a folder. FirstPass: it goes on to list the folder.
        // ClosingPass: it looks at the folder anew. InnerClosingPass: a closing pass
        // of a deeper level, which the outermost closing pass follows; it may take the
        // scan's earlier look at a folder, since that pass looks at it again.
        enum class Meeting { FirstPass, ClosingPass, InnerClosingPass };

        explicit Scan(FileSystem &fileSystem) : m_fileSystem(fileSystem) {}
        virtual ~Scan();
        Scan(const Scan &) = delete;
        Scan &operator=(const Scan &) = delete;

        virtual bool folderExists(const QString &folder, Meeting meeting);
        virtual bool mayLookInto(const QString &folder);
        virtual QString folderIdentity(const QString &folder);
        virtual QStringList subFolderNames(const QString &folder);

    protected:
        FileSystem &m_fileSystem;
    };
    // A new scan's questions; what it remembers goes when it is destroyed.
    virtual std::unique_ptr<Scan> startScan();

    // An open listing of one folder, entry by entry in the file system's own order
    // ("." and ".." included), closed when it goes out of scope.
    class Listing {
    public:
        // What the listing itself tells of an entry, without looking at it.
        enum class Kind { Folder, File, Link, Unknown, Other };

        explicit Listing(const QString &folder);
        // Lists a folder already open, closing it when done.
        explicit Listing(int folderDescriptor);
        ~Listing();
        Listing(const Listing &) = delete;
        Listing &operator=(const Listing &) = delete;

        // 0 when the folder was opened, else the system's error number.
        int error() const { return m_error; }
        // Moves to the next entry; false at the end, or when the folder was not opened.
        bool next();
        // The current entry's name as the file system spells it, and its kind.
        const char *name() const { return m_name; }
        Kind kind() const { return m_kind; }
        // The open folder, for looking at an entry relative to it.
        int descriptor() const { return m_fd; }

    private:
        // Entries come in blocks straight from the system, without a stream.
        static constexpr int BlockSize = 32768;
        int m_fd = -1;
        int m_error = 0;
        int m_filled = 0;
        int m_at = 0;
        const char *m_name = nullptr;
        Kind m_kind = Kind::Unknown;
        alignas(8) char m_block[BlockSize];
    };
};
