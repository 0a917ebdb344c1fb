#pragma once

#include <QList>
#include <QString>

// What a progress bar reads at rest, at value 0.
inline const QString RestCaption = QStringLiteral("Progress Bar");

// A progress bar as the commands see it: a real value from 0 to 100 and a caption.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator();
    virtual void setProgress(double value) = 0;
    virtual double progress() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual QString caption() const = 0;
};

// The window's pointer mode: 0 default, 11 busy (hourglass), 99 custom.
class PointerHost {
public:
    enum Mode { Default = 0, Hourglass = 11, Custom = 99 };
    virtual ~PointerHost();
    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int mode) = 0;
    bool isBusy() const { return mousePointer() == Hourglass; }
};

// A progress indicator without a window; it can keep every value it was given.
class ProgressRecorder : public ProgressIndicator {
public:
    void setProgress(double value) override;
    double progress() const override { return m_value; }
    void setCaption(const QString &caption) override;
    QString caption() const override { return m_caption; }

    bool keepHistory = false;
    QList<double> values;
    QStringList captions;

private:
    double m_value = 0;
    QString m_caption = RestCaption;
};

// A pointer mode without a window; it can keep every mode it was given.
class PointerRecorder : public PointerHost {
public:
    int mousePointer() const override { return m_mode; }
    void setMousePointer(int mode) override;
    QList<int> modes;

private:
    int m_mode = Default;
};
