/*
 * Converts between paths and native byte names. decode keeps valid UTF-8 and turns each other byte
 * into a lone surrogate at U+DC00 plus the byte; encode turns those escapes back into their bytes.
 * Both try the plain conversion first and walk the text only when an escape or a replacement
 * character shows it is needed.
 */
#include "common/NativeNames.h"

#include <algorithm>

namespace NativeNames {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    // Only U+DC80 to U+DCFF count, because bytes below 0x80 are valid UTF-8 and never need an
    // escape.
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence at bytes[i], or 0.
int sequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return uchar(bytes.at(k)); };
    const uchar lead = at(i);
    if (lead < 0x80)
        return 1;
    int length = 0;
    // The second byte's range is narrowed to reject overlong forms (E0 needs A0-BF) and surrogates
    // (ED needs 80-9F). F0 needs 90-BF and F4 needs 80-8F, which keeps code points within
    // U+10FFFF.
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes never start a sequence, so each is escaped
        // alone.
        return 0;
    }
    // A sequence cut short at the end yields 0, so its bytes are escaped one by one.
    if (i + length > bytes.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QByteArray encode(const QString &path)
{
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return isEscape(c.unicode()); }))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype run = 0; // where the text not yet encoded starts
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (!isEscape(c))
            continue;
        // A real pair's low half is never taken for an escape.
        if (i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode()))
            continue;
        // The text before the escape is encoded in one piece, then the escape becomes its byte:
        // U+DCE9 gives 0xE9.
        bytes += QStringView(path).mid(run, i - run).toUtf8();
        bytes += char(c - EscapeBase);
        run = i + 1;
    }
    bytes += QStringView(path).mid(run).toUtf8();
    return bytes;
}

QString decode(const QByteArray &bytes)
{
    QString path = QString::fromUtf8(bytes);
    // A name holding a real U+FFFD also takes the slow path, which decodes it the same way.
    if (!path.contains(QChar::ReplacementCharacter))
        return path;
    path.clear();
    qsizetype run = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = sequenceAt(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        path += QString::fromUtf8(bytes.constData() + run, i - run);
        // An invalid byte such as 0xFF becomes U+DCFF; the valid run before it is decoded in one
        // piece.
        path += QChar(char16_t(EscapeBase + uchar(bytes.at(i))));
        run = ++i;
    }
    path += QString::fromUtf8(bytes.constData() + run, bytes.size() - run);
    return path;
}

} // namespace NativeNames
