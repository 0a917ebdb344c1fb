#include "platform/imageio/FormatDecoders.h"

#include "common/Failure.h"
#include "platform/imageio/PictureFormatsModule.h"

#include <QFile>

#include <array>
#include <atomic>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace FormatDecoders {

QString programFolder()
{
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    const QString program = QFile::decodeName(QByteArray(path.data(), qsizetype(length)));
    return program.left(program.lastIndexOf(u'/'));
}

namespace {

using PictureFormatsModule::Entry;
using PictureFormatsModule::Table;

// What the program uses of a loaded module: each format's entry, by its row in the
// format table, and Qt's readers.
struct Entries {
    std::vector<const Entry *> byRow;
    const Entry *qtReaders = nullptr;
};

struct Module {
    std::mutex mutex;
    std::atomic<const Entries *> entries = nullptr;
    // Every module found, kept: a thread may still hold what it was given.
    std::vector<std::unique_ptr<const Entries>> found;
    bool tried = false;
    QString problem;       // why the last try failed
    QString testingFolder; // empty: the module's folder beside the program
};

Module &module()
{
    static Module m;
    return m;
}

const Entry *entryNamed(void *handle, const char *name)
{
    const QByteArray symbol = QByteArray(PictureFormatsModule::FormatEntryPrefix) + name;
    const auto entry =
        reinterpret_cast<PictureFormatsModule::FormatEntryFunction>(dlsym(handle, symbol));
    return entry ? entry() : nullptr;
}

// Opens the module once; its code stays mapped until the program ends. Null, with
// the reason in problem, unless it is this build's and has an entry for every format
// the table gives it.
std::unique_ptr<const Entries> open(const QString &folder, QString &problem)
{
    if (folder.isEmpty()) {
        problem = QStringLiteral("the program's folder is unknown");
        return nullptr;
    }
    const QString path = folder + u'/' + QLatin1String(PictureFormatsModule::FileName);
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        problem = reason ? QString::fromLocal8Bit(reason) : path;
        return nullptr;
    }
    const auto build = reinterpret_cast<PictureFormatsModule::EntryFunction>(
        dlsym(handle, PictureFormatsModule::EntryPoint));
    const Table *table = build ? build() : nullptr;
    auto entries = std::make_unique<Entries>();
    bool complete = table && PictureFormatsModule::Matches(*table);
    for (const PictureFormat &format : PictureFormats::all()) {
        const Entry *entry = nullptr;
        if (complete && format.home == PictureFormat::Home::Module) {
            entry = entryNamed(handle, format.name);
            complete = entry && entry->decode;
        }
        entries->byRow.push_back(entry);
    }
    if (complete) {
        entries->qtReaders = entryNamed(handle, PictureFormatsModule::QtReadersName);
        complete = entries->qtReaders && entries->qtReaders->decode;
    }
    if (!complete) {
        problem = path + QStringLiteral(": not the module of this program");
        dlclose(handle);
        return nullptr;
    }
    return entries;
}

// What a module that cannot be loaded leaves unread, as its report names it: "HEIF,
// AVIF, WebP, RAW, DNG, TIFF and JPEG XL pictures".
QString moduleFormats()
{
    QStringList titles;
    for (const PictureFormat &format : PictureFormats::all()) {
        if (format.home == PictureFormat::Home::Module)
            titles << QLatin1String(format.title);
    }
    const QString last = titles.isEmpty() ? QString() : titles.takeLast();
    return (titles.isEmpty() ? last
                             : titles.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last) +
           QStringLiteral(" pictures");
}

QString qtReaders()
{
    return QStringLiteral("the other picture formats");
}

// The module's entries, loaded by the first caller; the look-ahead threads may ask at
// once. A module that cannot be loaded is not tried again: every such picture is
// refused as unreadable, saying why: readers names what could not be read.
const Entries &loaded(QString (*readers)())
{
    Module &m = module();
    if (const Entries *entries = m.entries.load(std::memory_order_acquire))
        return *entries;
    const std::lock_guard lock(m.mutex);
    if (!m.tried) {
        m.tried = true;
        const QString program = programFolder();
        const QString folder = !m.testingFolder.isEmpty() ? m.testingFolder
                               : program.isEmpty()
                                   ? QString()
                                   : program + u'/' + QLatin1String(PictureFormatsModule::Folder);
        if (auto entries = open(folder, m.problem)) {
            m.found.push_back(std::move(entries));
            m.entries.store(m.found.back().get(), std::memory_order_release);
        }
    }
    if (const Entries *entries = m.entries.load(std::memory_order_relaxed))
        return *entries;
    Raise(Err::InvalidPicture, StandardDescription(Err::InvalidPicture) +
                                   QStringLiteral(" (the reader of ") + readers() +
                                   QStringLiteral(" cannot be loaded: ") + m.problem + u')');
}

const Entry &entryFor(const PictureFormat &format)
{
    const Entry *entry =
        loaded(moduleFormats).byRow[size_t(&format - PictureFormats::all().data())];
    if (!entry)
        Raise(Err::InvalidPicture); // not a format of the module
    return *entry;
}

} // namespace

const PictureFormat *recognise(const uchar *data, qsizetype size)
{
    const PictureFormat *format = PictureFormats::recognise(data, size);
    return format && format->home == PictureFormat::Home::Module ? format : nullptr;
}

bool decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    const PictureFormat *format = recognise(data, size);
    if (!format)
        return false;
    entryFor(*format).decode(data, size, request, out);
    return true;
}

void decodeWithQtReaders(const uchar *data, qsizetype size, const DecodeRequest &request,
                         Surface &out)
{
    loaded(qtReaders).qtReaders->decode(data, size, request, out);
}

QSize headerSize(const PictureFormat &format, const uchar *data, qsizetype size)
{
    if (format.home != PictureFormat::Home::Module)
        Raise(Err::InvalidPicture);
    const auto read = entryFor(format).headerSize;
    if (!read)
        Raise(Err::InvalidPicture);
    return read(data, size);
}

void useModuleFolderForTesting(const QString &folder)
{
    Module &m = module();
    const std::lock_guard lock(m.mutex);
    m.testingFolder = folder;
    m.tried = false;
    m.problem.clear();
    m.entries.store(nullptr, std::memory_order_release);
}

} // namespace FormatDecoders
