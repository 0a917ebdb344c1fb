#pragma once

#include "common/Indicators.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>

// A run's two bars as one line on a terminal: "Processing: a.jpg 40%  |  75%".
// The line is redrawn at most ten times a second, however fast the bars move, and
// wiped before anything else is printed, so no message runs into it.
class TerminalProgress {
public:
    // Draws nothing unless enabled (the stream is a terminal and nobody asked for quiet).
    TerminalProgress(std::FILE *stream, bool enabled);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    static constexpr std::chrono::milliseconds RedrawInterval{100};

    // Wipes the line now; the bars' next change draws it again.
    void clear();

    class Bar : public ProgressIndicator {
    public:
        explicit Bar(TerminalProgress &owner) : m_owner(owner) {}
        void setProgress(double value) override;
        double progress() const override { return m_value; }
        void setCaption(const QString &caption) override;
        QString caption() const override { return m_caption; }
        int shown() const { return m_shown; }

    private:
        TerminalProgress &m_owner;
        double m_value = 0;
        int m_shown = 0;
        QString m_caption = RestCaption;
    };
    Bar bar1{*this};
    Bar bar2{*this};

private:
    void changed();

    std::FILE *m_stream;
    bool m_enabled;
    bool m_onScreen = false;
    QByteArray m_drawn; // the line as last drawn
    std::chrono::steady_clock::time_point m_drawnAt;
};
