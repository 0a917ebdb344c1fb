#pragma once

#include "common/Indicators.h"

#include <QProgressBar>

// A progress bar that shows a caption on the bar and keeps the exact real value
// it was given; the widget itself repaints only when the shown whole number changes.
class ProgressBar : public QProgressBar, public ProgressIndicator {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void setProgress(double value) override;
    double progress() const override { return m_value; }
    void setCaption(const QString &caption) override;
    QString caption() const override { return m_caption; }
    // The caption exactly: the format string would read "%p", "%v" and "%m" in a
    // file name as numbers, and has no way to write a lone "%".
    QString text() const override { return m_caption; }

private:
    double m_value = 0;
    QString m_caption;
};
