/*
 * Works out, from position and header alone, what weight each of n list entries gets in the
 * halving composite and what the run does with each, and turns both into the texts the entry table
 * shows. Every share function derives from ShareExponent, in which entries 1 and 2 get the same
 * smallest weight so the n weights add up to one; FateOf classifies an entry against the canvas
 * that entry 1 sets, and Tally with SummaryText counts those fates into the line above the table.
 */
#include "app/EntryCheck.h"

#include "common/Failure.h"

#include <cmath>

namespace EntryCheck {

int ShareExponent(int k, int n)
{
    // Example with n = 4: entries 1 and 2 get exponent 3, entry 3 gets 2 and entry 4 gets 1, so
    // the shares 1/8 + 1/8 + 1/4 + 1/2 add up to one.
    if (n <= 1)
        return 0;
    return k <= 1 ? n - 1 : n - k + 1;
}

double Share(int k, int n)
{
    return std::ldexp(1.0, -ShareExponent(k, n));
}

bool BelowOneGreyLevel(int k, int n)
{
    // An exponent of exactly 8 is 1/256 and is not below; with n = 10, entries 1 and 2 have
    // exponent 9 and fall below.
    return ShareExponent(k, n) > 8;
}

int CountBelowOneGreyLevel(int n)
{
    // The first and every k up to n - 8 weigh 1/2^9 or less once n reaches 10.
    return n >= 10 ? n - 8 : 0;
}

QString ShareText(int k, int n)
{
    const double percent = Share(k, n) * 100.0;
    // The share must be below 1/10000, so exponent 14 or more: 1/16384 is about 0.0061%, while
    // exponent 13 still shows as 0.0122%.
    if (percent < 0.01)
        return QStringLiteral("< 0.01%");
    return QString::number(percent, 'g', 3) + u'%';
}

QString ShareFraction(int k, int n)
{
    const int exponent = ShareExponent(k, n);
    if (exponent == 0)
        return QStringLiteral("1");
    // Up to about a billion the denominator is still read at a glance.
    if (exponent <= 30)
        return QStringLiteral("1/") + QString::number(qint64(1) << exponent);
    // Beyond 2^30 the exponent is written in superscript digits, one per decimal digit: exponent
    // 100 gives 1/2¹⁰⁰.
    static const char16_t superscript[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString power;
    for (const QChar digit : QString::number(exponent))
        power += QChar(superscript[digit.digitValue()]);
    return QStringLiteral("1/2") + power;
}

Fate FateOf(int k, const PictureHeader::Info *header, QSize canvas)
{
    if (!header)
        return Fate::Pending;
    switch (header->kind) {
    case PictureHeader::Kind::NotPicture:
        return Fate::NotPicture;
    case PictureHeader::Kind::Unreadable:
        return header->error == Err::FileNotFound ? Fate::Missing : Fate::Unreadable;
    case PictureHeader::Kind::Picture:
        break;
    }
    // The first entry becomes the canvas, so its size is not compared with anything.
    if (k == 1)
        return Fate::Canvas;
    const QSize size = header->size;
    // Without a valid canvas or a valid size there is nothing to compare, so the entry stays
    // pending.
    if (!canvas.isValid() || !size.isValid())
        return Fate::Pending;
    // Each dimension is compared on its own: on a 640 × 480 canvas an 800 × 400 image is wider and
    // shorter, so both flags are set and it is padded and cropped.
    const bool smaller = size.width() < canvas.width() || size.height() < canvas.height();
    const bool larger = size.width() > canvas.width() || size.height() > canvas.height();
    if (smaller && larger)
        return Fate::PaddedAndCropped;
    if (smaller)
        return Fate::Padded;
    if (larger)
        return Fate::Cropped;
    return Fate::SameSize;
}

QString FateText(Fate fate, int k)
{
    // Every entry that does not load has the same consequence: the first one loads
    // into the base, every later one into the incoming surface.
    const auto notLoaded = [k](const QString &why) {
        return why + (k == 1 ? QStringLiteral(", so the previous composite stays the base")
                             : QStringLiteral(", so the previous image is blended again"));
    };
    switch (fate) {
    case Fate::Pending:
        return QStringLiteral("reading…");
    case Fate::Canvas:
        return QStringLiteral("sets the canvas size");
    case Fate::SameSize:
        return QStringLiteral("same size");
    case Fate::Padded:
        return QStringLiteral("padded with white");
    case Fate::Cropped:
        return QStringLiteral("cropped");
    case Fate::PaddedAndCropped:
        return QStringLiteral("padded with white and cropped");
    case Fate::Unreadable:
        return notLoaded(QStringLiteral("unreadable"));
    case Fate::NotPicture:
        return notLoaded(QStringLiteral("not a picture"));
    case Fate::Missing:
        return notLoaded(QStringLiteral("missing"));
    case Fate::Damaged:
        return notLoaded(QStringLiteral("damaged: cut off or corrupt"));
    }
    return {};
}

bool CannotBeRead(Fate fate)
{
    return fate == Fate::Unreadable || fate == Fate::NotPicture || fate == Fate::Missing ||
           fate == Fate::Damaged;
}

void Tally::add(Fate fate, bool belowGrey)
{
    // A plain 1 is an int, so this calls the counting overload rather than itself.
    add(fate, 1);
    if (belowGrey)
        ++belowOneGreyLevel;
}

void Tally::add(Fate fate, int count)
{
    entries += count;
    if (fate == Fate::Pending)
        pending += count;
    if (CannotBeRead(fate))
        cannotBeRead += count;
    if (fate == Fate::Cropped || fate == Fate::PaddedAndCropped)
        cropped += count;
    if (fate == Fate::Padded || fate == Fate::PaddedAndCropped)
        padded += count;
}

QString SummaryText(const Tally &tally, bool outOfNameOrder)
{
    if (tally.entries == 0)
        return QStringLiteral("The list is empty.");
    QStringList parts;
    const auto count = [](int n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    if (tally.cannotBeRead)
        parts << count(tally.cannotBeRead, "entry cannot be read", "entries cannot be read");
    if (tally.cropped)
        parts << QString::number(tally.cropped) + QStringLiteral(" will be cropped");
    if (tally.padded)
        parts << QString::number(tally.padded) + QStringLiteral(" will be padded with white");
    if (tally.belowOneGreyLevel)
        parts << count(tally.belowOneGreyLevel, "contributes less than one grey level",
                       "contribute less than one grey level");
    if (tally.pending)
        parts << count(tally.pending, "entry is still being read", "entries are still being read");
    // Only when nothing else is to be said does the list get the all-clear sentence; the
    // name-order hint may still follow it.
    const bool clean = parts.isEmpty();
    if (clean)
        parts << QStringLiteral("Every entry can be read and covers the canvas exactly");
    // Folders list their files in no particular order.
    if (outOfNameOrder && tally.entries > 1)
        parts << QStringLiteral("not in name order — Sort by Name?");
    // A lone all-clear sentence ends with a full stop; joined parts, such as the all-clear
    // followed by the name-order hint, end without one.
    if (clean && parts.size() == 1)
        return parts.first() + u'.';
    return parts.join(QStringLiteral("; "));
}

QString SizeText(QSize size)
{
    if (!size.isValid())
        return {};
    return QString::number(size.width()) + QStringLiteral(" × ") + QString::number(size.height());
}

} // namespace EntryCheck
