/*
 * Converts blend choices to and from text through one table of mode names. ParseBlendChoice takes
 * the text before the first '=' as the name and accepts a fade after it only for trails, which
 * parsePermille reads as thousandths. BlendChoiceText writes that fade with its trailing zeros
 * dropped, so the parser reads the same choice back.
 */
#include "overlay/BlendMode.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<BlendMode, const char *>, 6> Names{{
    {BlendMode::Halving, "halving"},
    {BlendMode::Mean, "mean"},
    {BlendMode::Median, "median"},
    {BlendMode::Lighten, "lighten"},
    {BlendMode::Darken, "darken"},
    {BlendMode::Trails, "trails"},
}};

// F as thousandths: "1", "1.0", "0.96", ".5"; nothing outside (0, 1] or with more
// than three decimals.
std::optional<int> parsePermille(const QString &text)
{
    // The pattern also matches an empty text and a lone ".", which the next line turns away.
    static const QRegularExpression form(QStringLiteral("^([01]?)(?:\\.([0-9]{0,3}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || text.isEmpty() || text == QLatin1String("."))
        return std::nullopt;
    const int whole = match.captured(1) == QLatin1String("1") ? 1000 : 0;
    // Decimals are padded on the right, so "96" becomes "960"; "1.5" makes 1500 and fails the
    // range check below.
    const QString decimals = match.captured(2).leftJustified(3, u'0');
    const int permille = whole + decimals.toInt();
    if (permille <= 0 || permille > 1000)
        return std::nullopt;
    return permille;
}

} // namespace

std::optional<BlendChoice> ParseBlendChoice(const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    const QString name = equals < 0 ? text : text.left(equals);
    for (const auto &[mode, modeName] : Names) {
        if (name != QLatin1String(modeName))
            continue;
        BlendChoice choice;
        choice.mode = mode;
        if (equals < 0)
            return choice;
        // A fade after any other name rejects the whole text, and so does "trails=" with nothing
        // after it.
        if (mode != BlendMode::Trails)
            return std::nullopt;
        const std::optional<int> permille = parsePermille(text.mid(equals + 1));
        if (!permille)
            return std::nullopt;
        choice.fadePermille = *permille;
        return choice;
    }
    return std::nullopt;
}

QString BlendModeName(BlendMode mode)
{
    for (const auto &[each, name] : Names) {
        if (each == mode)
            return QLatin1String(name);
    }
    // Empty for a value outside the table.
    return {};
}

QString BlendChoiceText(const BlendChoice &choice)
{
    QString text = BlendModeName(choice.mode);
    if (choice.mode != BlendMode::Trails)
        return text;
    QString fade = QString::number(choice.fadePermille / 1000) + u'.' +
                   QStringLiteral("%1").arg(choice.fadePermille % 1000, 3, 10, QChar(u'0'));
    // 960 gives "0.960" and then "0.96"; 1000 gives "1.000", which is cut to "1.0" here and then
    // to "1" below.
    while (fade.endsWith(u'0') && !fade.endsWith(QLatin1String(".0")))
        fade.chop(1);
    if (fade.endsWith(QLatin1String(".0")))
        fade.chop(2);
    return text + u'=' + fade;
}
