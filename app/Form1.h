#pragma once

#include "platform/Indicators.h"
#include "platform/Shell.h"

#include <QCursor>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class ListView;
class PictureBox;
class ProgressBar;
class QGroupBox;
class QLineEdit;
class QPushButton;
class SettingsStore;
class Shell;
struct OverlayContext;

// The program's one window. It owns the controls under their established names
// and hands every event to the subsystem that does the work.
class Form1 : public QWidget, public PointerHost {
    Q_OBJECT
public:
    Form1(Shell &shell, SettingsStore &settings, QWidget *parent = nullptr);
    ~Form1() override;

    // Client area in pixels (8040 x 6240 twips at 15 twips a pixel).
    static constexpr int ClientWidth = 536;
    static constexpr int ClientHeight = 416;

    // Start-up, before the window is shown.
    void Form_Load();

    int mousePointer() const override { return m_mousePointer; }
    void setMousePointer(int mode) override;
    // The image of pointer mode 99; none shows the default pointer.
    void setCustomPointer(const std::optional<QCursor> &cursor);

    Shell &shell() { return m_shell; }
    SettingsStore &settings() { return m_settings; }

    // The overlay run's view of this window.
    OverlayContext overlayContext();

    ListView *ListView1 = nullptr;
    QPushButton *PushButton1 = nullptr;  // Add Images File(s)
    QPushButton *PushButton2 = nullptr;  // Start Overlaying Images
    QPushButton *PushButton3 = nullptr;  // Add All Images File(s) In Folder
    QPushButton *PushButton4 = nullptr;  // Help
    QPushButton *PushButton5 = nullptr;  // Move Up
    QPushButton *PushButton6 = nullptr;  // Move Down
    QPushButton *PushButton7 = nullptr;  // ...
    QPushButton *PushButton10 = nullptr; // Clear List
    QPushButton *PushButton11 = nullptr; // Load Sample/Example Files
    QGroupBox *Frame1 = nullptr;
    QLineEdit *Text1 = nullptr;
    ProgressBar *ProgressBar1 = nullptr;
    ProgressBar *ProgressBar2 = nullptr;
    PictureBox *P = nullptr;
    PictureBox *P2 = nullptr;
    PictureBox *P3 = nullptr;

public slots:
    void PushButton2_Click();

    // Adding images: the dialog, a folder's tree, drops from other programs.
public:
    OpenFileSettings CommonDialog1;
public slots:
    void PushButton1_Click();
    void PushButton3_Click();
    void ListView1_OLEDragOver(const QList<QUrl> &urls, int *effect);
    void ListView1_OLEDragDrop(const QList<QUrl> &urls);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    // Each subsystem connects its own events.
    void wireListEditing();
    void wireAdding();
    void wireSamples();

    Shell &m_shell;
    SettingsStore &m_settings;
    int m_mousePointer = PointerHost::Default;
    std::optional<QCursor> m_customPointer;
};
