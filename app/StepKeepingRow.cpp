/*
 * Builds the inspector's "Keep steps as…" widget, where the user picks whether a run keeps
 * nothing, numbered frames in a folder or a video, plus a target and, for a video, its fps, size,
 * hold and preset. choiceChanged checks the choice with read and shows the verdict in the status
 * label. At a run's start keep builds a StepKeeper and chains onto context.stepSaved to show a
 * running count. failed records a write error, and finish closes the keeper and reports what was
 * made. While m_running is set, the choosing controls are disabled and setBlend does not rewrite
 * the status. keep must come before finish for a run.
 */
#include "app/StepKeepingRow.h"

#include "common/ItemList.h"
#include "common/Shell.h"
#include "overlay/OverlayRun.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Pairs of description and pattern separated by "|", in the form Shell::saveFileDialog is given.
const QString VideoFilter =
    QStringLiteral("MP4 video (H.264)|*.mp4|WebM video (VP9)|*.webm|Animated WebP|*.webp|");

} // namespace

StepKeepingRow::StepKeepingRow(Shell &shell, QWidget *parent) : QWidget(parent), m_shell(shell)
{
    setObjectName(QStringLiteral("StepKeepingRow"));
    setAccessibleName(QStringLiteral("Keep steps"));
    setAccessibleDescription(
        QStringLiteral("What the next run keeps of every step besides output.bmp"));
    // Four rows: the kind, the target, the video choices and the status.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *choice = new QHBoxLayout;
    KeepLabel = new QLabel(QStringLiteral("Keep steps as…"), this);
    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KeepKindBox"));
    KindBox->setAccessibleName(QStringLiteral("Keep steps as"));
    KeepLabel->setBuddy(KindBox);
    // As the blend row: long texts are elided, never widen the inspector.
    KindBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    KindBox->setMinimumContentsLength(10);
    // Each item carries its Kind as data, and kindChosen reads it back from there. The items are
    // added before the connections below, so filling the box calls no handler.
    KindBox->addItem(QStringLiteral("Nothing but output.bmp"), int(Nothing));
    KindBox->addItem(QStringLiteral("Frames in a folder"), int(Frames));
    KindBox->addItem(QStringLiteral("A video file"), int(Video));
    KindBox->setToolTip(QStringLiteral(
        "What Start keeps of every step besides output.bmp, until the program ends; every "
        "start of the program keeps nothing. Frames are numbered PNG pictures, "
        "frame-00001.png, …; a video is MP4 (H.264), WebM (VP9) or animated WebP."));
    choice->addWidget(KeepLabel);
    choice->addWidget(KindBox, 1);
    column->addLayout(choice);

    // Where they go: typed, or chosen in the desktop's dialog.
    auto *where = new QHBoxLayout;
    TargetEdit = new QLineEdit(this);
    TargetEdit->setObjectName(QStringLiteral("KeepTargetEdit"));
    TargetEdit->setAccessibleName(QStringLiteral("Where the steps go"));
    TargetEdit->setToolTip(QStringLiteral("The folder for the frames, or the video file"));
    ChooseButton = new QPushButton(QStringLiteral("Choose…"), this);
    ChooseButton->setObjectName(QStringLiteral("KeepChooseButton"));
    ChooseButton->setAccessibleName(QStringLiteral("Choose where the steps go"));
    ChooseButton->setAccessibleDescription(
        QStringLiteral("Opens the desktop's folder or save dialog"));
    where->addWidget(TargetEdit, 1);
    where->addWidget(ChooseButton);
    column->addLayout(where);

    // The command line's choices for a video, in its words.
    VideoOptions = new QWidget(this);
    VideoOptions->setObjectName(QStringLiteral("VideoOptions"));
    VideoOptions->setAccessibleName(QStringLiteral("Video choices"));
    auto *options = new QHBoxLayout(VideoOptions);
    options->setContentsMargins(0, 0, 0, 0);
    FpsBox = new QSpinBox(VideoOptions);
    FpsBox->setObjectName(QStringLiteral("VideoFpsBox"));
    FpsBox->setAccessibleName(QStringLiteral("Video frames a second"));
    FpsBox->setRange(1, 240);
    // Starting values come from a default StepKeeping, so the row starts where the command line
    // does when an option is left out.
    FpsBox->setValue(StepKeeping().fps);
    FpsBox->setSuffix(QStringLiteral(" fps"));
    FpsBox->setToolTip(QStringLiteral("The video's frames a second, one a step (--fps)."));
    SizeBox = new QComboBox(VideoOptions);
    SizeBox->setObjectName(QStringLiteral("VideoSizeBox"));
    SizeBox->setAccessibleName(QStringLiteral("Video size"));
    SizeBox->setEditable(true);
    // Typed sizes are not added to the list. currentText still carries them to read, which trims
    // them.
    SizeBox->setInsertPolicy(QComboBox::NoInsert);
    SizeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SizeBox->setMinimumContentsLength(8);
    SizeBox->addItems({QStringLiteral("fit:3840x2160"), QStringLiteral("fit:1920x1080"),
                       QStringLiteral("fit:1280x720")});
    SizeBox->setToolTip(
        QStringLiteral("The video's size (--video-size): exactly WxH (even sides), or fit:WxH, "
                       "the pictures fitted into that box with their aspect kept."));
    HoldBox = new QDoubleSpinBox(VideoOptions);
    HoldBox->setObjectName(QStringLiteral("VideoHoldBox"));
    HoldBox->setAccessibleName(QStringLiteral("Hold the last step"));
    HoldBox->setRange(0, 3600);
    HoldBox->setDecimals(1);
    HoldBox->setValue(StepKeeping().holdSeconds);
    HoldBox->setPrefix(QStringLiteral("hold "));
    HoldBox->setSuffix(QStringLiteral(" s"));
    HoldBox->setToolTip(
        QStringLiteral("How long the video shows the last step at its end (--hold)."));
    PresetBox = new QComboBox(VideoOptions);
    PresetBox->setObjectName(QStringLiteral("VideoPresetBox"));
    PresetBox->setAccessibleName(QStringLiteral("Video preset"));
    // The chosen text goes to StepKeeping::parse as the preset.
    PresetBox->addItems(StepKeeping::presetNames());
    PresetBox->setToolTip(QStringLiteral("fastest, fast or small (--video-preset): more time "
                                         "spent on each frame makes a smaller video."));
    options->addWidget(FpsBox);
    options->addWidget(SizeBox, 1);
    options->addWidget(HoldBox);
    options->addWidget(PresetBox);
    column->addWidget(VideoOptions);

    auto *status = new QHBoxLayout;
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("KeepStatusLabel"));
    StatusLabel->setAccessibleName(QStringLiteral("Kept steps"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShowButton = new QPushButton(QStringLiteral("Show in folder"), this);
    ShowButton->setObjectName(QStringLiteral("KeepShowButton"));
    ShowButton->setAccessibleName(QStringLiteral("Show the kept steps in their folder"));
    ShowButton->setAccessibleDescription(
        QStringLiteral("Opens the folder that holds the kept frames or video"));
    status->addWidget(StatusLabel, 1);
    status->addWidget(ShowButton, 0, Qt::AlignTop);
    column->addLayout(status);

    connect(KindBox, &QComboBox::currentIndexChanged, this, &StepKeepingRow::kindChosen);
    connect(TargetEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Each kind keeps its own target, so switching between Frames and Video brings back what
        // was typed for each.
        m_targets[m_kind] = text;
        choiceChanged();
    });
    connect(ChooseButton, &QPushButton::clicked, this, &StepKeepingRow::chooseTarget);
    connect(FpsBox, &QSpinBox::valueChanged, this, &StepKeepingRow::choiceChanged);
    connect(SizeBox, &QComboBox::currentTextChanged, this, &StepKeepingRow::choiceChanged);
    connect(HoldBox, &QDoubleSpinBox::valueChanged, this, &StepKeepingRow::choiceChanged);
    connect(PresetBox, &QComboBox::currentIndexChanged, this, &StepKeepingRow::choiceChanged);
    connect(ShowButton, &QPushButton::clicked, this, &StepKeepingRow::showFolder);
    // Sets the first status and control visibility for whatever kind m_kind holds now.
    choiceChanged();
}

StepKeepingRow::~StepKeepingRow() = default;

void StepKeepingRow::setBlend(const BlendChoice &blend)
{
    m_blend = blend;
    // During a run the label shows the count or a failure, which a new check would overwrite. keep
    // takes the run's blend from the context anyway.
    if (!m_running)
        choiceChanged();
}

QString StepKeepingRow::target() const
{
    // Nothing has no target. The other kinds look up their own stored text.
    return m_kind == Nothing ? QString() : m_targets[m_kind];
}

void StepKeepingRow::kindChosen(int index)
{
    m_kind = Kind(KindBox->itemData(index).toInt());
    const bool frames = m_kind == Frames;
    TargetEdit->setAccessibleName(frames ? QStringLiteral("Frames folder")
                                         : QStringLiteral("Video file"));
    TargetEdit->setPlaceholderText(frames ? QStringLiteral("The folder for the frames")
                                          : QStringLiteral("The video: .mp4, .webm or .webp"));
    ChooseButton->setAccessibleName(frames ? QStringLiteral("Choose the frames folder")
                                           : QStringLiteral("Choose the video file"));
    // Without the blocker, setText would run the textChanged handler, which stores the text again
    // and calls choiceChanged a second time.
    const QSignalBlocker quiet(TargetEdit);
    TargetEdit->setText(target());
    choiceChanged();
}

void StepKeepingRow::chooseTarget()
{
    QString chosen;
    // For Nothing, chosen stays empty and nothing changes.
    if (m_kind == Frames)
        chosen = m_shell.browseForFolder(
            QStringLiteral("Keep every step as a picture in this folder:"), target());
    else if (m_kind == Video)
        chosen = m_shell.saveFileDialog(QStringLiteral("Keep the steps as a video"), target(),
                                        VideoFilter);
    // Cancelled: the choice stays as it was.
    if (!chosen.isEmpty())
        TargetEdit->setText(chosen);
}

QString StepKeepingRow::read(StepKeeping &keeping) const
{
    // An empty result means the choice can be kept. An empty target is caught here before parse
    // sees it: Video with no file gives "Type or choose the video file".
    if (m_kind != Nothing && target().isEmpty())
        return m_kind == Frames ? QStringLiteral("Type or choose the folder for the frames")
                                : QStringLiteral("Type or choose the video file");
    StepKeeping::Texts texts;
    // Only the chosen kind's fields are filled, so parse sees the frames folder or the video's
    // texts, never both. Nothing gives parse empty texts.
    if (m_kind == Frames)
        texts.frames = target();
    if (m_kind == Video) {
        texts.video = target();
        texts.fps = QString::number(FpsBox->value());
        texts.videoSize = SizeBox->currentText().trimmed();
        texts.hold = QString::number(HoldBox->value());
        texts.preset = PresetBox->currentText();
    }
    if (const QString problem = StepKeeping::parse(texts, keeping); !problem.isEmpty())
        return QStringLiteral("Cannot keep the steps: ") + problem;
    // With a valid choice, the last word goes to refusalFor, which weighs the choice against the
    // blend and gets names for the two kinds to use in its text.
    return keeping.refusalFor(m_blend,
                              {QStringLiteral("A video"), QStringLiteral("A frames folder")});
}

void StepKeepingRow::choiceChanged()
{
    // Clearing these here removes an earlier run's failure and hides the "Show in folder" button
    // once the choice changes.
    m_failure.clear();
    m_keptFolder.clear();
    StepKeeping keeping;
    const QString problem = read(keeping);
    if (!problem.isEmpty())
        showStatus(problem);
    else if (m_kind == Frames)
        showStatus(QStringLiteral("Every step goes to %1 as frame-00001.png, frame-00002.png, …")
                       .arg(target()));
    else if (m_kind == Video)
        showStatus(QStringLiteral("Every step becomes a frame of %1").arg(target()));
    else
        showStatus({});
    updateControls();
}

void StepKeepingRow::keep(OverlayContext &context)
{
    m_keeper.reset();
    m_failure.clear();
    m_keptFolder.clear();
    // Set before read and updateControls, so the controls are disabled for the whole run, even
    // when nothing is kept.
    m_running = true;
    m_blend = context.blend;
    StepKeeping keeping;
    const QString problem = read(keeping);
    updateControls();
    // An invalid choice, or one that keeps nothing, leaves the context untouched. showStatus with
    // an empty text hides the label.
    if (!problem.isEmpty() || !keeping.keepsAny())
        return showStatus(problem);
    // Kept for showCount, failed and finish, which tell a video from frames by these fields.
    m_keeping = keeping;
    m_keeper = std::make_unique<StepKeeper>(
        keeping, int(context.list.count()),
        [this](const QString &path, const QString &reason) { failed(path, reason); });
    // The keeper writes first, so the count shown with the step's preview is the step's.
    context.stepSaved = [this, earlier = std::move(context.stepSaved)](
                            const Surface &saved, const QString &path, int image, int images) {
        showCount();
        if (earlier)
            earlier(saved, path, image, images);
    };
    m_keeper->watch(context);
    // Shows a count of 0 before the first step.
    showCount();
}

void StepKeepingRow::showCount()
{
    // Once a failure is shown, counts stop, so the failure text stays until finish or the next
    // choice.
    if (!m_keeper || !m_failure.isEmpty())
        return;
    // An empty video file means frames are being kept, so the count is of frames written.
    showStatus(m_keeping.videoFile.isEmpty()
                   ? QStringLiteral("Frames: %1").arg(m_keeper->framesWritten())
                   : QStringLiteral("Video frames: %1").arg(m_keeper->videoFrames()));
    // The run may go on to the next image before it yields again.
    if (StatusLabel->isVisible())
        StatusLabel->repaint();
}

void StepKeepingRow::failed(const QString &path, const QString &reason)
{
    // A path equal to the video file means the video failed. Any other path is a frame that could
    // not be written.
    const bool video = path == m_keeping.videoFile;
    m_failure =
        (video ? QStringLiteral("Cannot make the video ") : QStringLiteral("Cannot write ")) +
        path + QStringLiteral(": ") + reason + QStringLiteral(". The run goes on without it.");
    showStatus(m_failure);
}

void StepKeepingRow::finish()
{
    // Cleared first, so updateControls at the end enables the choosing controls again.
    m_running = false;
    if (m_keeper) {
        m_keeper->finish();
        if (!m_keeping.framesFolder.isEmpty()) {
            const int frames = m_keeper->framesWritten();
            // The "Show in folder" button appears only when at least one frame was written.
            if (frames > 0)
                m_keptFolder = m_keeping.framesFolder;
            if (m_failure.isEmpty())
                showStatus(frames == 0
                               ? QStringLiteral("No step was saved, so no frame was kept")
                               : QStringLiteral("Done: %1 frames in %2, %3 to %4")
                                     .arg(frames)
                                     .arg(m_keeping.framesFolder,
                                          QFileInfo(m_keeper->framePath(1)).fileName(),
                                          QFileInfo(m_keeper->framePath(frames)).fileName()));
        } else {
            // The video counts as made only if no failure was reported and the file exists.
            const bool made = m_failure.isEmpty() && QFileInfo::exists(m_keeping.videoFile);
            if (made)
                m_keptFolder = QFileInfo(m_keeping.videoFile).absolutePath();
            if (m_failure.isEmpty())
                // One pass of arg: a "%2" in the name stays as it is.
                showStatus(
                    made ? QStringLiteral("Done: %1, %2 frames")
                               .arg(m_keeping.videoFile, QString::number(m_keeper->videoFrames()))
                         : QStringLiteral("No step was saved, so no video was made"));
        }
        // After this, showCount does nothing and a second finish only updates the controls.
        m_keeper.reset();
    }
    updateControls();
}

void StepKeepingRow::showStatus(const QString &text)
{
    StatusLabel->setText(text);
    // Its name says what it is; a screen reader finds the news in the description.
    StatusLabel->setAccessibleDescription(text);
    // An empty text hides the label, so it takes no room.
    StatusLabel->setVisible(!text.isEmpty());
}

void StepKeepingRow::showFolder()
{
    // The button is visible only while m_keptFolder is set and no run is going on.
    if (!m_keptFolder.isEmpty())
        m_shell.openFolder(m_keptFolder);
}

void StepKeepingRow::updateControls()
{
    // Disabled during a run, so the shown choice stays what the keeper was built from.
    KindBox->setEnabled(!m_running);
    TargetEdit->setVisible(m_kind != Nothing);
    TargetEdit->setEnabled(!m_running);
    ChooseButton->setVisible(m_kind != Nothing);
    ChooseButton->setEnabled(!m_running);
    VideoOptions->setVisible(m_kind == Video);
    VideoOptions->setEnabled(!m_running);
    // Hidden during a run, and until a run has kept something.
    ShowButton->setVisible(!m_running && !m_keptFolder.isEmpty());
}
