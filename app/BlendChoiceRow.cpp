/*
 * Builds the inspector row that picks a blend mode and, for fading trails, the fade per step, and
 * turns the two widgets into one BlendChoice. takeChoice() reads both widgets whenever either
 * changes, enables the fade box only for trails, and emits choiceChanged only when the pair
 * differs from the one held.
 */
#include "app/BlendChoiceRow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

BlendChoiceRow::BlendChoiceRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BlendChoiceRow"));
    setAccessibleName(QStringLiteral("Blend"));
    setAccessibleDescription(QStringLiteral("How the next run combines the images"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    BlendLabel = new QLabel(QStringLiteral("Blend"), this);
    ModeBox = new QComboBox(this);
    ModeBox->setObjectName(QStringLiteral("BlendModeBox"));
    ModeBox->setAccessibleName(QStringLiteral("Blend mode"));
    BlendLabel->setBuddy(ModeBox);
    // The row must not widen the inspector: long texts are elided, not measured.
    ModeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ModeBox->setMinimumContentsLength(10);
    // Each mode's value travels as the item's int data, so takeChoice() can cast it back whatever
    // order the items are shown in; the first item added, Halving, becomes the current one.
    const std::pair<BlendMode, const char *> modes[] = {
        {BlendMode::Halving, "Halving: the last image weighs one half"},
        {BlendMode::Mean, "Mean: every image weighs the same"},
        {BlendMode::Median, "Median: the middle value of each pixel"},
        {BlendMode::Lighten, "Lighten: the lightest value"},
        {BlendMode::Darken, "Darken: the darkest value"},
        {BlendMode::Trails, "Fading trails: lighten, older light fading"},
    };
    for (const auto &[mode, text] : modes)
        ModeBox->addItem(QString::fromUtf8(text), int(mode));
    ModeBox->setToolTip(QStringLiteral(
        "How Start combines the images, until the program ends; every start of the program "
        "begins with Halving. In every blend but Halving an entry that cannot be read is "
        "reported and left out."));
    FadeBox = new QDoubleSpinBox(this);
    FadeBox->setObjectName(QStringLiteral("FadeBox"));
    FadeBox->setAccessibleName(QStringLiteral("Fade per step"));
    FadeBox->setPrefix(QStringLiteral("F = "));
    FadeBox->setDecimals(3);
    // The lower bound keeps the stored permille at 1 or more; 1.0 becomes 1000, which the tooltip
    // says acts as Lighten.
    FadeBox->setRange(0.001, 1.0);
    FadeBox->setSingleStep(0.01);
    FadeBox->setValue(BlendChoice::DefaultFadePermille / 1000.0);
    FadeBox->setToolTip(QStringLiteral(
        "How much of the older light each step keeps (1 keeps all of it: Lighten)."));
    row->addWidget(BlendLabel);
    row->addWidget(ModeBox, 1);
    row->addWidget(FadeBox);
    // Run once before the connections so m_choice and the fade box's enabled state match the
    // widgets from the start; no receiver can be connected yet to hear the signal.
    takeChoice();
    connect(ModeBox, &QComboBox::currentIndexChanged, this, &BlendChoiceRow::takeChoice);
    connect(FadeBox, &QDoubleSpinBox::valueChanged, this, &BlendChoiceRow::takeChoice);
}

void BlendChoiceRow::takeChoice()
{
    BlendChoice now;
    now.mode = BlendMode(ModeBox->currentData().toInt());
    // Rounds to whole thousandths so the choice compares exactly instead of as a double: 0.955
    // gives 955.
    now.fadePermille = int(std::lround(FadeBox->value() * 1000.0));
    FadeBox->setEnabled(now.mode == BlendMode::Trails);
    if (now == m_choice)
        return;
    m_choice = now;
    emit choiceChanged(m_choice);
}
