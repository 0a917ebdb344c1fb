#include "platform/widgets/ProgressBar.h"

#include <cmath>

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setCaption(RestCaption);
    QProgressBar::setValue(0);
}

void ProgressBar::setProgress(double value)
{
    m_value = value;
    const int shown = int(std::lround(std::clamp(value, 0.0, 100.0)));
    if (shown != QProgressBar::value())
        QProgressBar::setValue(shown);
}

void ProgressBar::setCaption(const QString &caption)
{
    m_caption = caption;
    // A new format repaints the bar; what it shows comes from text().
    setFormat(caption);
    // Painted text is not read out: the caption is the bar's name for screen readers.
    setAccessibleName(caption);
}
