#pragma once

#include "overlay/BlendMode.h"

#include <QImage>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <memory>

class BlendChoiceRow;
class EntryTableModel;
class PictureHeaderCache;
class QAbstractItemModel;
class QLabel;
class QPushButton;
class SettingsStore;
class Shell;
class StepKeepingRow;
class Surface;
struct OverlayContext;

// The composite as the last step saved it, fitted into the widget with its aspect.
class CompositeView : public QWidget {
    Q_OBJECT
public:
    explicit CompositeView(QWidget *parent = nullptr);
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    // The size a picture made for this view should have at most, in device pixels.
    QSize bound() const;
    QSize sizeHint() const override { return {420, 320}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// The inspector's table. The rows at the top that weigh less than one grey level
// are set off by one line, drawn in a gap above the first row that counts.
class EntriesView : public QTableView {
    Q_OBJECT
public:
    static inline const QString GreyLineText =
        QStringLiteral("nothing above this line changes a grey level");
    explicit EntriesView(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // The row the line is drawn above, -1 for none.
    int greyLineRow() const { return m_lineRow; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void placeGreyLine();
    int m_lineRow = -1;
};

// "Quorvane Inspector": a window of its own beside the fixed main window. It shows
// the composite after every step of a run, checks the list before one (each entry's
// share, size and fate) and can end a run after the current image. It only watches:
// the run goes on the same whether it is open, closed or never opened.
class Inspector : public QWidget {
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("Quorvane Inspector");
    // Its settings live in a section of their own.
    static inline const QString SettingsGroup = QStringLiteral("Inspector");
    static inline const QString GeometryKey = QStringLiteral("Geometry");
    static inline const QString OpenKey = QStringLiteral("Open");
    static inline const QString IdleText =
        QStringLiteral("The composite shows here while a run goes on.");

    // list: the list control's model. Never owned by the main window's layout.
    Inspector(QAbstractItemModel *list, Shell &shell, SettingsStore &settings);
    ~Inspector() override;

    // Shows the window where it was last, in front; the first time, or where that
    // place would cover the main window, beside it.
    // activate false shows it behind the window that has the focus.
    void open(const QWidget &mainWindow, bool activate = true);

    // Where a window of frame size goes beside mainFrame within the screen's
    // available area: on the side with room, shrunk to fit down to a useful width;
    // over the main window only where the screen has no such room.
    static QRect PlaceBeside(const QRect &mainFrame, QSize size, const QRect &available);
    static constexpr QSize DefaultSize{1040, 540};
    static constexpr int MinimumUsefulWidth = 480;
    static constexpr int Gap = 8;

    // The run's side, called by the window that runs it.
    void runStarted();
    // After a step's save: saved is the composite output.bmp now holds.
    void stepSaved(const Surface &saved, const QString &path, int image, int images);
    bool stopRequested() const { return m_stopRequested; }
    // The entry the run works on (0 for none): marked, and kept in sight.
    void imageInHand(int image);
    // A failure report the run showed for a file: the file's rows keep a mark
    // and the report until the next run starts.
    void entryFailed(const QString &path, const QString &report);
    void runFinished();
    // Keeps the steps of the run context makes as "Keep steps as…" says; called once
    // the run's other watchers are set, for a run that starts while none is under way.
    void keepSteps(OverlayContext &context);

    // Selects the entry's row (0 for none), as the main list selected it.
    void selectEntry(int position);

    // The canvas size when the first entry does not load (the base keeps its size).
    void setFallbackCanvas(QSize size);

    EntryTableModel *entries() const { return m_entries; }
    // The blend the next run makes: halving until the user chooses another.
    BlendChoice blendChoice() const;
    PictureHeaderCache &headers() const { return *m_headers; }

    CompositeView *Preview = nullptr;
    QLabel *StepLabel = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *ShowInFolderButton = nullptr;
    QPushButton *StopButton = nullptr;
    BlendChoiceRow *BlendRow = nullptr;
    StepKeepingRow *KeepRow = nullptr;
    QLabel *SummaryLabel = nullptr;
    EntriesView *EntriesTable = nullptr;

signals:
    // The preview now shows the composite of this step.
    void previewUpdated(int image);
    // The window was closed by the user (its close button or keys).
    void closedByUser();
    // The user selected the row of this entry.
    void entrySelected(int position);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void createKeys();
    void updateButtons();
    void showPreview(const QImage &image);
    void resetPreview();
    void fitSummary();
    void saveGeometryNow();
    static QMargins frameOf(const QWidget &window);
    void openOutput();
    void showOutputFolder();

    Shell &m_shell;
    SettingsStore &m_settings;
    std::unique_ptr<PictureHeaderCache> m_headers;
    EntryTableModel *m_entries = nullptr;
    QTimer m_geometryTimer;
    bool m_restored = false;

    int m_runs = 0; // runs under way (a run may start inside another's yield)
    bool m_stopRequested = false;
    QString m_outputPath; // the file the last step saved
    QString m_stepText;   // "image 3 of 8 · 640 × 480"
    bool m_previewStale = false;
    bool m_savedThisRun = false;
    int m_image = 0, m_images = 0; // the last saved step
};
