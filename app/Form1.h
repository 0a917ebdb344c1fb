#pragma once

#include "common/Indicators.h"
#include "common/Product.h"
#include "common/Shell.h"

#include <QCursor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Inspector;
class ListView;
class PictureBox;
class ProgressBar;
class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPersistentModelIndex;
class QPushButton;
class SettingsStore;
class Shell;
struct OverlayContext;

// The application title for a product name: cut before the last blank, again while
// longer than 40 characters; a name without a blank is the title itself.
QString ApplicationTitleFor(const QString &productName);

// The program's one window. It owns the controls under their established names
// and hands every event to the subsystem that does the work: the overlay run,
// help and the output folder (Form1.cpp), list editing and the drag inside the
// list and its context menu (Form1_List.cpp), adding images (Form1_Add.cpp), the
// sample files (Form1_Samples.cpp), the inspector window (Form1_Inspector.cpp).
class Form1 : public QWidget, public PointerHost {
    Q_OBJECT
public:
    Form1(Shell &shell, SettingsStore &settings, QWidget *parent = nullptr);
    ~Form1() override;

    // Client area in pixels (8040 x 6240 twips at 15 twips a pixel).
    static constexpr int ClientWidth = 536;
    static constexpr int ClientHeight = 416;
    static constexpr int ListColumnWidthTwips = 6500;
    // Optional files of the program folder.
    static inline const QString SkinFile = QStringLiteral("x/o.cjs");
    static inline const QString HandPointerFile = QStringLiteral("HAND-M.CUR");
    static inline const QString HelpText =
        QStringLiteral("This software will put images \"on top of each other\" but make them "
                       "transparent in such a way that all images can be seen at once.\r\r"
                       "To prevent the output from being cropped, all images should be the same "
                       "size or the first image should be larger than the rest.\r\r"
                       "Questions? Please contact Team Tarnwick at ") +
        QLatin1String(Product::ContactPage);

    // Start-up, before the window is shown.
    void Form_Load();
    // Shows the window centred on its screen.
    void showCentred();

    // The pointer mode (PointerHost).
    int mousePointer() const override { return m_mousePointer; }
    void setMousePointer(int mode) override;
    // The image of pointer mode 99; none shows the default pointer.
    void setCustomPointer(const std::optional<QCursor> &cursor);
    // The custom pointer image loaded at start-up, if any.
    const std::optional<QCursor> &customPointer() const { return m_customPointer; }

    Shell &shell() { return m_shell; }
    SettingsStore &settings() { return m_settings; }
    // The overlay run's view of this window.
    OverlayContext overlayContext();

    // The drag inside the list.
    bool dragMode() const { return m_dragMode; }
    // The drag source's position, 0 for none (never set, or its entry was removed).
    int dragSourcePosition() const;
    // The pointer's position on the screen in pixels; tests put their own source here.
    std::function<QPoint()> cursorPosition = [] { return QCursor::pos(); };

    // The inspector once it was opened; it lives as long as the window.
    Inspector *inspector() const { return m_inspector.get(); }
    // Opens the inspector again when it was open at the end of the last session.
    void restoreInspector();

    // --- Controls, under their established names ---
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
    // The settings of the file dialog that adds images.
    OpenFileSettings CommonDialog1;
    // The list's context menu and its commands.
    QMenu *ListView1Menu = nullptr;
    QAction *mnuInspector = nullptr; // also Ctrl+I
    QAction *mnuReverseOrder = nullptr;
    QAction *mnuSortByName = nullptr;
    QAction *mnuSortByDateTaken = nullptr;

public slots:
    // --- Events, one short handler each ---
    // The overlay run, help, the output folder (Form1.cpp).
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton7_Click();
    // Every change of the output folder field is stored at once.
    void Text1_Change();

    // Load Sample/Example Files (Form1_Samples.cpp).
    void PushButton11_Click();

    // Adding images: the dialog, a folder's tree, drops from other programs
    // (Form1_Add.cpp).
    void PushButton1_Click();
    void PushButton3_Click();
    void ListView1_OLEDragOver(const QList<QUrl> &urls, int *effect);
    void ListView1_OLEDragDrop(const QList<QUrl> &urls);

    // List editing and the drag inside the list (Form1_List.cpp).
    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_DblClick();
    void PushButton10_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void ListView1_ItemClick(int position);
    void ListView1_MouseDown(Qt::MouseButton button, QPoint position);
    void ListView1_MouseMove(Qt::MouseButtons buttons, QPoint position);
    void ListView1_MouseUp(Qt::MouseButton button, QPoint position);
    // The list's context menu (Form1_List.cpp). Each command does nothing while the
    // window is busy, as the other list commands.
    void ListView1_ContextMenu(QPoint globalPosition, bool byKeyboard);
    void mnuReverseOrder_Click();
    void mnuSortByName_Click();
    void mnuSortByDateTaken_Click();

    // The inspector (Form1_Inspector.cpp).
    void mnuInspector_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void describeControls();
    void wireWindow();
    void applySkin(const QString &skinPath);
    void pushButtonMouseMove();
    void plainMouseMove();
    // Each subsystem connects its own events.
    void wireListEditing();
    void wireListMenu();
    void wireAdding();
    void wireSamples();
    void wireInspector();
    void openInspector(bool activate = true);
    // Lets the inspector watch a run: every saved step, and a request to stop.
    void watchRun(OverlayContext &context);
    void runEnded();

    Shell &m_shell;
    SettingsStore &m_settings;
    int m_mousePointer = PointerHost::Default;
    std::optional<QCursor> m_customPointer;
    QString m_lastChosenFolder;
    bool m_dragMode = false;
    // A reference that follows its entry; none until the first item click.
    std::unique_ptr<QPersistentModelIndex> m_dragSource;
    std::unique_ptr<Inspector> m_inspector;
    int m_runs = 0; // a run may start inside another's yield
    // The files whose load or blend the last run reported, with the report.
    QHash<QString, QString> m_failedEntries;
    bool m_listChangedSincePress = false;
};
