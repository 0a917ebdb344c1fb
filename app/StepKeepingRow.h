#pragma once

#include "overlay/BlendMode.h"
#include "overlay/StepKeeping.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Shell;
struct OverlayContext;

// The inspector's "Keep steps as…" choice: nothing, every step as a numbered PNG in a
// folder, or a video of the steps with the command line's choices; the folder or
// file typed or chosen in a dialog. It holds the choice only while the program runs
// (every start keeps nothing) and tells what a run keeps: the count as it grows,
// then the output's name, or the failure.
class StepKeepingRow : public QWidget {
    Q_OBJECT
public:
    enum Kind { Nothing, Frames, Video };

    explicit StepKeepingRow(Shell &shell, QWidget *parent = nullptr);
    ~StepKeepingRow() override;

    Kind kind() const { return m_kind; }
    // The frames folder or the video file chosen; empty for nothing.
    QString target() const;
    // The blend the next run makes: a blend without steps refuses the keeping.
    void setBlend(const BlendChoice &blend);

    // Reads the choice as the command line's options are read. The empty text, or
    // why the steps cannot be kept, naming the value.
    QString read(StepKeeping &keeping) const;

    // The run's side: keep starts keeping the steps of the run context makes (the
    // choice's controls wait until it ends); finish completes the video and tells
    // what was kept.
    void keep(OverlayContext &context);
    void finish();

    QLabel *KeepLabel = nullptr;
    QComboBox *KindBox = nullptr;
    QLineEdit *TargetEdit = nullptr;
    QPushButton *ChooseButton = nullptr;
    QWidget *VideoOptions = nullptr;
    QSpinBox *FpsBox = nullptr;
    QComboBox *SizeBox = nullptr;
    QDoubleSpinBox *HoldBox = nullptr;
    QComboBox *PresetBox = nullptr;
    QLabel *StatusLabel = nullptr;
    QPushButton *ShowButton = nullptr;

private:
    void kindChosen(int index);
    // Asks for the folder or the file in a dialog.
    void chooseTarget();
    void choiceChanged();
    void showStatus(const QString &text);
    void showCount();
    void failed(const QString &path, const QString &reason);
    void showFolder();
    void updateControls();

    Shell &m_shell;
    Kind m_kind = Nothing;
    QString m_targets[3]; // each kind's folder or file, kept while another is chosen
    BlendChoice m_blend;
    bool m_running = false;

    std::unique_ptr<StepKeeper> m_keeper;
    StepKeeping m_keeping; // what the keeper keeps
    QString m_failure;     // the run's failure, shown once
    QString m_keptFolder;  // where the last run's steps are, for Show in folder
};
