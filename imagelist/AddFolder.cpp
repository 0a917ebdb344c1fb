#include "imagelist/AddFolder.h"

#include "common/Failure.h"
#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "platform/system/FileSystem.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace AddFolder {

namespace {

QString g_startFolder;

// Windows-1252 places these characters at 128..159; everything else it holds sits
// at its own code below 256.
constexpr char16_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character's code in Windows-1252, or -1 when the code page lacks it.
int Windows1252Code(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] != 0 && HighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// The code a character takes when converted to the single-byte code page: its own
// code, a near equivalent (the base letter of an accented one), or "?".
int SingleByteCode(QChar c)
{
    const int code = Windows1252Code(c.unicode());
    if (code >= 0)
        return code;
    if (!c.isSurrogate()) {
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
        if (!decomposed.isEmpty() && decomposed.at(0) != c) {
            const int base = Windows1252Code(decomposed.at(0).unicode());
            if (base >= 0)
                return base;
        }
    }
    return '?';
}

bool SameLetter(char16_t a, char16_t b)
{
    return a == b || QChar(a).toCaseFolded() == QChar(b).toCaseFolded();
}

// ASCII letters match either case, as they do as text.
bool SameLetter(char a, char b)
{
    const auto small = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    return a == b || small(a) == small(b);
}

// "*" any run, "?" one character, everything else itself regardless of case.
template <typename Char>
bool GlobMatch(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name)
{
    size_t p = 0, n = 0, mark = 0;
    bool star = false;
    size_t starAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == Char('*')) {
            starAt = p++;
            star = true;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == Char('?') || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star) {
            p = starAt + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == Char('*'))
        ++p;
    return p == pattern.size();
}

template <typename Char>
bool Matches(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name)
{
    if (GlobMatch(pattern, name))
        return true;
    // A closing ".*" or "." also matches the end of a name that has no dot.
    if (name.find(Char('.')) != std::basic_string_view<Char>::npos)
        return false;
    const size_t size = pattern.size();
    if (size >= 2 && pattern[size - 2] == Char('.') && pattern[size - 1] == Char('*'))
        return GlobMatch(pattern.substr(0, size - 2), name);
    if (!pattern.empty() && pattern.back() == Char('.'))
        return GlobMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

std::u16string_view View(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())};
}

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What one scan shares across its levels: its questions to the file system, the
// folders it has looked into, so a folder met again through a link is not looked
// into twice (a tree without links meets every folder once, so its result is
// unchanged), and how deep the level running now is.
struct ScanState {
    std::unique_ptr<FileSystem::Scan> fs;
    QSet<QString> lookedInto;
    int level = 0;
};

void Collect(Shell &shell, QStringList &collection, bool recurse, ScanState &state)
{
    FileSystem::Scan &fs = *state.fs;
    const QString location = AddFolderLocation(QStringLiteral("GetSubDirectories2016"));
    bool listing = false;
    QString v;
    // Before the first listing a failure is reported and the next statement runs.
    // From the first listing to the end of the first pass, a folder that cannot be
    // listed (70, 76) drops out, and any failure ends the entry.
    ReportAndGoOn firstPass(shell, location, [&](const Failure &failure, int) {
        if (!listing)
            return Verdict::Report;
        if (failure.Number == Err::PermissionDenied || failure.Number == Err::PathNotFound)
            collection.removeOne(v);
        return Verdict::GoOn;
    });
    const auto endsEntry = [&](bool completed) { return !completed && listing; };
    ReportAndGoOn secondPass(shell, location);

    QStringList found;
    const QStringList entries = collection;
    for (const QString &entry : entries) {
        v = entry;
        if (!fs.folderExists(v, FileSystem::Scan::Meeting::FirstPass))
            continue;
        if (v.size() >= MaxPath)
            continue;
        shell.yieldEvents();
        // A failed test goes on into the folder, as the statement after it does.
        bool lookInto = true;
        if (endsEntry(firstPass(24, [&] { lookInto = fs.mayLookInto(v); })))
            continue;
        if (!lookInto)
            continue;
        const QString identity = fs.folderIdentity(v);
        if (!identity.isEmpty() && state.lookedInto.contains(identity))
            continue;
        state.lookedInto.insert(identity);
        listing = true;
        QStringList names;
        if (endsEntry(firstPass(25, [&] { names = fs.subFolderNames(v); })))
            continue;
        for (const QString &name : std::as_const(names)) {
            shell.yieldEvents();
            if (name.size() >= MaxPath || HasBadChars(name) || name == QLatin1String(".") ||
                name == QLatin1String(".."))
                continue;
            found.append(v + name + u'/');
        }
    }

    // The deeper levels handle their own failures; nothing comes back from them.
    if (recurse && !found.isEmpty()) {
        ++state.level;
        Collect(shell, found, true, state);
        --state.level;
    }

    // The outermost closing pass meets every folder last; the ones before it may
    // recall what the scan saw.
    const auto meeting = state.level == 0 ? FileSystem::Scan::Meeting::ClosingPass
                                          : FileSystem::Scan::Meeting::InnerClosingPass;
    for (const QString &w : std::as_const(found)) {
        if (!fs.folderExists(w, meeting))
            continue;
        shell.yieldEvents();
        bool include = true;
        secondPass(4, [&] { include = fs.mayLookInto(w); });
        if (include)
            secondPass(41, [&] { collection.append(w); });
    }
}

} // namespace

QString StartFolder()
{
    return g_startFolder;
}

QString BrowseForFolder(Shell &shell, const QString &title, const QString &start)
{
    g_startFolder = start + QChar(0);
    const QString selection = g_startFolder.left(g_startFolder.indexOf(QChar(0)));
    QString folder = shell.browseForFolder(title, selection);
    const qsizetype nul = folder.indexOf(QChar(0));
    if (nul >= 0)
        folder.truncate(nul);
    // The path comes back through a buffer of 260 characters with its closing NUL.
    if (folder.size() >= MaxPath)
        return {};
    return folder;
}

void GetSubDirectories2016(Shell &shell, QStringList &collection, bool recurse)
{
    GetSubDirectories2016(shell, collection, recurse, FileSystem::standard());
}

void GetSubDirectories2016(Shell &shell, QStringList &collection, bool recurse,
                           FileSystem &fileSystem)
{
    ScanState state;
    state.fs = fileSystem.startScan();
    Collect(shell, collection, recurse, state);
}

bool HasBadChars(const QString &name)
{
    for (const QChar c : name) {
        const int code = SingleByteCode(c);
        const bool accepted = ((code >= 32 && code <= 126) || code >= 160) && code != '?';
        if (!accepted)
            return true;
    }
    return false;
}

bool FileIsPresent(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool WildcardMatch(const QString &pattern, const QString &name)
{
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    return Matches(View(pattern), View(name));
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern)
{
    QList<bool> plainFiles;
    return GetFilesInFolder(folder, pattern, plainFiles);
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern, QList<bool> &plainFiles)
{
    QString dirPath = folder;
    if (!dirPath.endsWith(u'/'))
        dirPath += u'/';
    constexpr int FirstRoom = 100;
    constexpr int Growth = 50;
    int room = FirstRoom;
    QStringList names;
    names.reserve(room + 1);
    names << QString(); // position 0 is unused
    plainFiles = {false};
    // The listing gives the file system's own order, as the directory search does;
    // a folder that cannot be listed has no files.
    const bool every = pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
    // An ASCII name is matched as it is read, so one that does not match costs no text.
    const bool bytePattern =
        std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray asciiPattern = bytePattern ? pattern.toLatin1() : QByteArray();
    const std::string_view patternBytes(asciiPattern.constData(), size_t(asciiPattern.size()));
    FileSystem::Listing listing(dirPath);
    while (listing.next()) {
        const FileSystem::Listing::Kind kind = listing.kind();
        if (kind == FileSystem::Listing::Kind::Folder)
            continue;
        const std::string_view bytes(listing.name());
        const bool byBytes = !every && bytePattern && IsAscii(bytes);
        if (byBytes && !Matches(patternBytes, bytes))
            continue;
        const QString name = QFile::decodeName(listing.name());
        if (!every && !byBytes && !WildcardMatch(pattern, name))
            continue;
        // The entry read just now tells a plain file, when its name is text; a link,
        // an unknown kind or a name that is not text is looked up by its path text,
        // where a name the text cannot hold is not found.
        const bool plain =
            kind == FileSystem::Listing::Kind::File && !name.contains(QChar::ReplacementCharacter);
        if (!plain && !FileIsPresent(dirPath + name))
            continue;
        if (names.size() > room) {
            room += Growth;
            names.reserve(room + 1);
        }
        names << name;
        plainFiles << plain;
    }
    return names;
}

} // namespace AddFolder
