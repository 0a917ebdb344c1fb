#pragma once

#include <QString>

#include <optional>

// How a run combines its images. Halving is the window's own blend and every
// start's choice; the others weigh every readable image.
enum class BlendMode { Halving, Mean, Median, Lighten, Darken, Trails };

struct BlendChoice {
    static constexpr int DefaultFadePermille = 960;

    BlendMode mode = BlendMode::Halving;
    // Trails only: each step keeps F = fadePermille / 1000 of the older light.
    int fadePermille = DefaultFadePermille;

    friend bool operator==(const BlendChoice &, const BlendChoice &) = default;
};

// Reads "halving", "mean", "median", "lighten", "darken", "trails" and
// "trails=F" with F in (0, 1] and at most three decimals ("0.96", ".5", "1").
// Nothing for any other text.
std::optional<BlendChoice> ParseBlendChoice(const QString &text);
// The text ParseBlendChoice reads back: "mean", "trails=0.96", "trails=1".
QString BlendChoiceText(const BlendChoice &choice);
// "halving", "mean", ...
QString BlendModeName(BlendMode mode);
