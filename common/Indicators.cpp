/*
 * Gives the two indicator interfaces their destructors and lets the recorders keep the latest
 * value, and a history when asked.
 */
#include "common/Indicators.h"

ProgressIndicator::~ProgressIndicator() = default;

PointerHost::~PointerHost() = default;

void ProgressRecorder::setProgress(double value)
{
    m_value = value;
    if (keepHistory)
        values << value;
}

void ProgressRecorder::setCaption(const QString &caption)
{
    m_caption = caption;
    if (keepHistory)
        captions << caption;
}

void PointerRecorder::setMousePointer(int mode)
{
    m_mode = mode;
    // Unlike the progress recorder, every mode is kept whatever keepHistory says.
    modes << mode;
}
