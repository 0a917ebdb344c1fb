/*
 * The program's main window: it lays out the controls from twip positions, connects each one to
 * its handler and runs the numbered start-up steps before the window is shown. Start-up and
 * several handlers run their work as numbered steps through ReportAndGoOn, so a failing step is
 * reported under its number while the handler goes on. Pointer feedback comes from an event filter
 * that reads moves over the buttons, the folder field and the bare window area and sets a pointer
 * mode. A custom pointer image and a skin style sheet are read from optional files in the program
 * folder. The overlay button builds an OverlayContext that points at the list, the bars and three
 * hidden work surfaces, and hands it to the run.
 */
#include "app/Form1.h"

#include "app/Inspector.h"
#include "app/SampleFiles.h"
#include "common/Failure.h"
#include "common/PathRoutines.h"
#include "common/Product.h"
#include "common/Shell.h"
#include "imagelist/AddFolder.h"
#include "overlay/OverlayRun.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ProgressBar.h"
#include "platform/widgets/PushButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// Twip values are divided by this with integer division, so any remainder below 15 is dropped.
constexpr int TwipsPerPixel = 15;
// Limit that ApplicationTitleFor shortens the title to.
constexpr int TitleLimit = 40;

// Layout positions are kept in twips, as designed, and shown at 15 twips a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Each value is truncated on its own: twips(120, 630, 6840, 2535) gives x 8, y 42, width 456,
    // height 169.
    return QRect(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
                 height / TwipsPerPixel);
}

QFont windowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont buttonFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

// The program's one icon: the desktop theme's copy where one is installed (it
// follows the theme's sizes), else the same drawing built into the program.
QIcon applicationIcon()
{
    QIcon builtIn;
    // Each size is added with its own size, so the icon can pick the nearest one when it is drawn.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
    // The built-in icon is used only when the theme has no icon under the product's id.
    return QIcon::fromTheme(QLatin1String(Product::AppId), builtIn);
}

// WCAG's relative luminance and contrast ratio; 4.5 reads as plain text.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) {
        // sRGB channel values from 0 to 1 are made linear before weighting; dark values below the
        // threshold scale linearly.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Gives a widget's own background a colour and keeps the text drawn on it readable:
// the desktop's text colour where it shows on that background, else black or white.
void pinBackground(QWidget *widget, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    const QColor desktopText = QApplication::palette().color(QPalette::WindowText);
    QColor text = desktopText;
    // For example, light desktop text on the white window gives a ratio near 1, so the text
    // becomes black, which scores 21 against white.
    if (contrast(desktopText, background) < 4.5)
        text = contrast(Qt::black, background) >= contrast(Qt::white, background) ? Qt::black
                                                                                  : Qt::white;
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

// A pointer image file (cursor, icon or any picture); a cursor keeps its hot spot.
QCursor loadPointerImage(const QString &path)
{
    QFile file(path);
    // A missing file and an unreadable one raise different errors, and both are checked before any
    // decode.
    if (!file.exists())
        Raise(Err::FileNotFound);
    if (!file.open(QIODevice::ReadOnly))
        Raise(Err::PathFileAccess);
    const QByteArray bytes = file.readAll();
    file.close();
    // The image is decoded from the path again, so any format QImageReader knows works, not only
    // cursor files.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        Raise(Err::InvalidPicture);
    int hotX = -1;
    int hotY = -1;
    // A cursor file's first directory entry holds the hot spot.
    if (bytes.size() >= 22 && bytes.startsWith(QByteArray("\0\0\2\0", 4))) {
        hotX = quint8(bytes[10]) | quint8(bytes[11]) << 8;
        hotY = quint8(bytes[12]) | quint8(bytes[13]) << 8;
        // A hot spot outside the picture is dropped, and -1, -1 lets QCursor choose its own.
        if (hotX >= image.width() || hotY >= image.height())
            hotX = hotY = -1;
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

// The skin file's text: a style sheet.
QString readStyleSheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Raise(Err::PathFileAccess);
    const QByteArray bytes = file.readAll();
    // A NUL byte is taken as a sign of a binary file, and it fails like a read error.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0'))
        Raise(Err::PathFileAccess);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Text that is not valid UTF-8 raises the same access error, so it is never applied in part.
    if (utf8.hasError())
        Raise(Err::PathFileAccess);
    return text;
}

} // namespace

QString ApplicationTitleFor(const QString &productName)
{
    QString title = productName;
    bool first = true;
    // The loop always makes at least one cut, so a short name still loses its last word: "Alpha
    // Beta" becomes "Alpha". After that it cuts one word at a time while the title is longer than
    // 40.
    while (first || title.size() > TitleLimit) {
        first = false;
        const qsizetype blank = title.lastIndexOf(u' ');
        if (blank < 0) {
            // Nothing left to cut at a blank: a long single word is cut at the limit.
            title.truncate(TitleLimit);
            break;
        }
        title.truncate(blank);
    }
    return title;
}

Form1::Form1(Shell &shell, SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_shell(shell), m_settings(settings)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // Fixed single border: minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The fixed size matches the missing maximise button: the layout is absolute and never
    // reflows.
    setFixedSize(ClientWidth, ClientHeight);
    // The controls must exist before the wire functions connect to them.
    createControls();

    wireWindow();
    wireListEditing();
    wireListMenu();
    wireAdding();
    wireSamples();
    wireInspector();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // The window is white under any desktop palette; captions drawn on it stay readable.
    pinBackground(this, Qt::white);
    setAutoFillBackground(true);
    setFont(windowFont());

    auto button = [this](const char *name, const QString &caption, QRect geometry,
                         QWidget *parent) {
        // A null parent places the button on the window itself; PushButton7 passes Frame1, so its
        // twips are relative to the frame.
        auto *b = new PushButton(caption, parent ? parent : this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        // Without auto-default, a focused button does not become the one that Enter presses.
        b->setAutoDefault(false);
        b->setFont(buttonFont());
        return b;
    };

    ListView1 = new ListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(120, 630, 6840, 2535));
    ListView1->setToolTip(
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                       "right and out of window to reveal full names."));

    PushButton4 =
        button("PushButton4", QStringLiteral("Help"), twips(120, 120, 7800, 405), nullptr);
    PushButton5 =
        button("PushButton5", QStringLiteral("Move Up"), twips(7065, 630, 855, 1200), nullptr);
    PushButton6 =
        button("PushButton6", QStringLiteral("Move Down"), twips(7065, 1950, 855, 1200), nullptr);
    PushButton1 = button("PushButton1", QStringLiteral("Add Images File(s)"),
                         twips(120, 3270, 3840, 405), nullptr);
    PushButton3 = button("PushButton3", QStringLiteral("Add All Images File(s) In Folder"),
                         twips(4080, 3270, 3840, 405), nullptr);
    PushButton10 =
        button("PushButton10", QStringLiteral("Clear List"), twips(120, 3780, 3840, 405), nullptr);
    PushButton11 = button("PushButton11", QStringLiteral("Load Sample/Example Files"),
                          twips(4080, 3780, 3840, 405), nullptr);

    Frame1 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(120, 4260, 7800, 810));
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(240, 300, 6540, 345));
    PushButton7 = button("PushButton7", QStringLiteral("..."), twips(6840, 300, 720, 345), Frame1);

    PushButton2 = button("PushButton2", QStringLiteral("Start Overlaying Images"),
                         twips(120, 5190, 7800, 405), nullptr);
    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twips(120, 5730, 3840, 405));
    ProgressBar2 = new ProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setGeometry(twips(4080, 5730, 3840, 405));

    // Work surfaces of the overlay run, placed right of the client area, never seen.
    auto surface = [this](const char *name, QRect geometry) {
        auto *box = new PictureBox(this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(geometry);
        // The surface gets its design size whatever the widget geometry is; the run draws on the
        // surface, not on the widget.
        box->surface() = Surface(DesignSurfaceWidth, DesignSurfaceHeight);
        return box;
    };
    // 8880 twips is 592 pixels, past the 536-pixel fixed width, so these boxes lie outside the
    // client area.
    P3 = surface("P3", twips(8880, 135, 3030, 4710));
    P2 = surface("P2", twips(10035, 165, 3030, 4710));
    P = surface("P", twips(13200, 135, 3030, 4710));

    describeControls();

    // Tab order as designed: the list first.
    QWidget *order[] = {ListView1,   P,           P2,           P3,           PushButton5,
                        PushButton6, PushButton4, ProgressBar1, ProgressBar2, PushButton1,
                        PushButton3, PushButton2, PushButton10, PushButton11, Text1,
                        PushButton7};
    // The order is chained in pairs, so 16 widgets take 15 setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Form1::describeControls()
{
    // What a screen reader says: the captions where the controls have them (buttons,
    // the frame and the bars name themselves), words where the caption says nothing.
    ListView1->setAccessibleName(QStringLiteral("Image File(s)"));
    // The description follows the tooltip text, so the two always read the same.
    ListView1->setAccessibleDescription(ListView1->toolTip());
    PushButton7->setAccessibleName(QStringLiteral("Browse for folder"));
    PushButton7->setAccessibleDescription(
        QStringLiteral("Choose the folder the results are saved to"));
    // The field has no caption of its own, so it borrows the frame title.
    Text1->setAccessibleName(Frame1->title());
    Text1->setAccessibleDescription(QStringLiteral("The folder output.bmp is written to"));
    ProgressBar1->setAccessibleDescription(QStringLiteral("Images overlaid so far"));
    ProgressBar2->setAccessibleDescription(QStringLiteral("Progress of the current image"));
    PushButton2->setAccessibleDescription(
        QStringLiteral("Overlays the listed images in order and saves output.bmp"));
    PushButton5->setAccessibleDescription(QStringLiteral("Moves the selected entry up"));
    PushButton6->setAccessibleDescription(QStringLiteral("Moves the selected entry down"));
    PushButton10->setAccessibleDescription(QStringLiteral("Removes every entry"));
    PushButton4->setAccessibleDescription(QStringLiteral("Shows how to use the program"));
    PushButton1->setAccessibleDescription(
        QStringLiteral("Chooses picture files to add to the end of the list"));
    PushButton3->setAccessibleDescription(
        QStringLiteral("Adds the files of a chosen folder and its subfolders that have the "
                       "extension asked for"));
    PushButton11->setAccessibleDescription(QStringLiteral("Adds the example pictures to the list"));
    // The work surfaces lie outside the window and are never seen.
    for (PictureBox *box : {P, P2, P3})
        box->setAccessibleName(QStringLiteral("Work surface ") + box->objectName());
}

void Form1::Form_Load()
{
    ReportAndGoOn run(m_shell, FormLocation(QStringLiteral("Form1"), QStringLiteral("Form_Load")));
    const QString name = QLatin1String(Product::Name);
    // Steps run in number order, and each one's failure is reported under its number; the window
    // title gets the full product name, while step 3 gets the shortened one.
    run(1, [&] { setWindowTitle(name); });
    run(2, [&] { setWindowIcon(applicationIcon()); });
    run(3, [&] { m_shell.setApplicationTitle(ApplicationTitleFor(name)); });
    run(4, [&] {
        const QString skin = m_shell.programFolder() + u'/' + SkinFile;
        // A skin is applied only when the path is a regular file; readStyleSheet raises on a file
        // that cannot be read or decoded.
        if (QFileInfo(skin).isFile())
            applySkin(skin);
    });
    run(5, [&] {
        const QString pointer = m_shell.programFolder() + u'/' + HandPointerFile;
        if (Main::FileExists(pointer))
            setCustomPointer(loadPointerImage(pointer));
    });
    run(6, [&] {
        m_shell.randomize();
        // n is the truncated product plus one, and only n == 7 opens the home page; an rnd() of
        // 0.065, for example, gives 6 + 1.
        const int n = static_cast<int>(m_shell.rnd() * 100) + 1;
        if (n == 7)
            m_shell.openUrl(QLatin1String(Product::HomePage));
    });
    run(7, [&] {
        if (m_settings.GetSetting(Setting::Snapshot).isEmpty())
            SampleFiles::BuildSampleList(m_shell, m_settings);
    });
    run(8, [&] {
        if (m_settings.GetSetting(Setting::Snapshot).isEmpty())
            SampleFiles::BuildSampleList(m_shell, m_settings);
    });
    run(9, [&] {
        ListView1->setHeaderLabels({QStringLiteral("Image File(s)")});
        // The column width is kept in twips like the layout: 6500 / 15 gives 433 pixels.
        ListView1->setColumnWidth(0, ListColumnWidthTwips / TwipsPerPixel);
    });
    run(10, [&] {
        // The default is worked out first, so an unknown desktop skips the whole step.
        const QString desktop = Main::GetDesktopPath(m_shell);
        // textChanged is already connected, so this setText also runs Text1_Change and stores the
        // value again.
        Text1->setText(m_settings.GetSetting(Setting::Text1.name, desktop));
    });
}

void Form1::showCentred()
{
    // The frame is known only once the window exists; centre again when it is.
    const auto centre = [this] {
        // With no screen the window is not moved.
        if (const QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    };
    // The first call places the window before it appears; after show() the frame includes the
    // decorations, and the second call centres that larger frame.
    centre();
    show();
    centre();
}

void Form1::applySkin(const QString &skinPath)
{
    // The button-face colours come first, so they stay even when the skin fails.
    const QColor face = QApplication::palette().color(QPalette::Button);
    pinBackground(this, face);
    pinBackground(Frame1, face);
    // Without auto-fill the group box would not paint the palette colour set just above.
    Frame1->setAutoFillBackground(true);
    // A raise here leaves the palette colours in place, because they were set first.
    setStyleSheet(readStyleSheet(skinPath));
}

void Form1::wireWindow()
{
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    // The keys a Linux desktop program answers to.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            &Form1::PushButton4_Click);
    // The shortcuts are children of the window, so they live and die with it.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);

    // Pointer feedback needs moves without a pressed button too.
    QWidget *watched[] = {this,        Frame1,      Text1,        PushButton1,
                          PushButton2, PushButton3, PushButton4,  PushButton5,
                          PushButton6, PushButton7, PushButton10, PushButton11};
    for (QWidget *widget : watched) {
        // Mouse tracking delivers MouseMove with no button pressed, which the filter needs for
        // hover feedback.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // Only moves are handled, and every event is still passed on to the base filter, so nothing is
    // swallowed.
    if (event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    if (qobject_cast<QPushButton *>(watched)) {
        pushButtonMouseMove();
    } else if (watched == Text1) {
        plainMouseMove();
    } else if (watched == this || watched == Frame1) {
        // A move a child ignored travels on to its parent; only the bare area counts.
        const auto *move = static_cast<QMouseEvent *>(event);
        // A move over a child widget gives no pointer change here; the child's own filter or its
        // lack of one decides.
        if (!static_cast<QWidget *>(watched)->childAt(move->position().toPoint()))
            plainMouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::pushButtonMouseMove()
{
    // While the hourglass shows, hovering does not replace it; only a direct setMousePointer call
    // ends it.
    if (m_mousePointer != PointerHost::Hourglass)
        setMousePointer(PointerHost::Custom);
}

void Form1::plainMouseMove()
{
    if (m_mousePointer != PointerHost::Hourglass)
        setMousePointer(PointerHost::Default);
}

void Form1::setMousePointer(int mode)
{
    // The mode is stored even when the image for it is missing, so Custom stays the mode and picks
    // up an image set later.
    m_mousePointer = mode;
    switch (mode) {
    case PointerHost::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerHost::Custom:
        // Custom with no loaded image shows the default pointer.
        if (m_customPointer)
            setCursor(*m_customPointer);
        else
            unsetCursor();
        break;
    default:
        unsetCursor();
        break;
    }
}

void Form1::setCustomPointer(const std::optional<QCursor> &cursor)
{
    m_customPointer = cursor;
    // A new image takes effect at once only when the custom mode is the current one.
    if (m_mousePointer == PointerHost::Custom)
        setMousePointer(PointerHost::Custom);
}

OverlayContext Form1::overlayContext()
{
    // The output folder is a function, so the run reads Text1 when it asks, not when the context
    // is built.
    return OverlayContext{.shell = m_shell,
                          .list = *ListView1,
                          .outputFolder = [this] { return Text1->text(); },
                          .bar1 = *ProgressBar1,
                          .bar2 = *ProgressBar2,
                          .pointer = *this,
                          .P = P->surface(),
                          .P2 = P2->surface(),
                          .P3 = P3->surface()};
}

void Form1::PushButton2_Click()
{
    OverlayContext context = overlayContext();
    // The inspector hooks must be in the context before the run starts, and runEnded follows when
    // RunOverlay returns.
    watchRun(context);
    RunOverlay(context);
    runEnded();
}

void Form1::PushButton4_Click()
{
    ReportAndGoOn run(m_shell,
                      FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton4_Click")));
    run(1, [&] { m_shell.messageBox(HelpText, Shell::OkOnly); });
}

void Form1::PushButton7_Click()
{
    ReportAndGoOn run(m_shell,
                      FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton7_Click")));
    QString folder;
    // Step 1 reads the last folder used, which becomes the dialog's starting folder in step 2.
    run(1, [&] { m_lastChosenFolder = m_settings.GetSetting(Setting::LastFolderDot); });
    run(2, [&] {
        folder = AddFolder::BrowseForFolder(m_shell, QStringLiteral("Please select folder:"),
                                            m_lastChosenFolder);
    });
    // An empty result, from a cancelled dialog or a failed step 2, ends the handler before
    // anything is stored.
    if (folder.isEmpty())
        return;
    run(4, [&] {
        m_lastChosenFolder = folder;
        m_settings.SaveSetting(Setting::LastFolderDot, folder);
    });
    // A trailing slash is added once: "/data/out" becomes "/data/out/", and "/data/out/" stays as
    // it is.
    run(5, [&] { Text1->setText(folder.endsWith(u'/') ? folder : folder + u'/'); });
}

void Form1::Text1_Change()
{
    // Each keystroke and each programmatic setText saves the whole field text.
    m_settings.SaveSetting(Setting::Text1, Text1->text());
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once, also in the middle of a run.
    event->accept();
    // The event is accepted before endProgram, so the close is not refused even during a run.
    m_shell.endProgram();
}
