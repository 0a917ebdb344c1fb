#include "platform/system/TerminalProgress.h"

#include <cmath>

namespace {
// Back to the start of the line and erase it.
constexpr const char *Wipe = "\r\033[K";
} // namespace

TerminalProgress::TerminalProgress(std::FILE *stream, bool enabled)
    : m_stream(stream), m_enabled(enabled)
{
}

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::clear()
{
    if (!m_onScreen)
        return;
    std::fputs(Wipe, m_stream);
    std::fflush(m_stream);
    m_onScreen = false;
}

void TerminalProgress::changed()
{
    if (!m_enabled)
        return;
    const QByteArray line = QStringLiteral("%1 %2%  |  %3%")
                                .arg(bar1.caption())
                                .arg(bar1.shown())
                                .arg(bar2.shown())
                                .toLocal8Bit();
    if (m_onScreen && line == m_drawn)
        return;
    // A figure that moves faster than the eye follows is skipped, not queued: the
    // next change after the interval shows the state of that moment.
    const auto now = std::chrono::steady_clock::now();
    if (!m_drawn.isNull() && now - m_drawnAt < RedrawInterval)
        return;
    std::fprintf(m_stream, "%s%s", Wipe, line.constData());
    std::fflush(m_stream);
    m_onScreen = true;
    m_drawn = line;
    m_drawnAt = now;
}

void TerminalProgress::Bar::setProgress(double value)
{
    m_value = value;
    const int shown = int(std::lround(value));
    if (shown != m_shown) {
        m_shown = shown;
        m_owner.changed();
    }
}

void TerminalProgress::Bar::setCaption(const QString &caption)
{
    m_caption = caption;
    m_owner.changed();
}
