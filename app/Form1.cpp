#include "app/Form1.h"

#include "common/Product.h"
#include "overlay/OverlayRun.h"
#include "platform/ListView.h"
#include "platform/PictureBox.h"
#include "platform/ProgressBar.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Layout positions are kept in twips, as designed, and shown at 15 twips a pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

} // namespace

Form1::Form1(Shell &shell, SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_shell(shell), m_settings(settings)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(ClientWidth, ClientHeight);
    createControls();
    m_shell.setOwner(this);

    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    wireListEditing();
    wireAdding();
    wireSamples();
}

Form1::~Form1()
{
    if (m_shell.owner() == this)
        m_shell.setOwner(nullptr);
}

void Form1::createControls()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto button = [this](const char *name, const QString &caption, QRect geometry,
                         QWidget *parent) {
        auto *b = new QPushButton(caption, parent ? parent : this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };

    ListView1 = new ListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(120, 630, 6840, 2535));

    PushButton4 = button("PushButton4", QStringLiteral("Help"), twips(120, 120, 7800, 405), nullptr);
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
        box->surface() = Surface(DesignSurfaceWidth, DesignSurfaceHeight);
        return box;
    };
    P3 = surface("P3", twips(8880, 135, 3030, 4710));
    P2 = surface("P2", twips(10035, 165, 3030, 4710));
    P = surface("P", twips(13200, 135, 3030, 4710));

    // Tab order as designed: the list first.
    QWidget *order[] = {ListView1,    P,           P2,          P3,          PushButton5,
                        PushButton6,  PushButton4, ProgressBar1, ProgressBar2, PushButton1,
                        PushButton3,  PushButton2, PushButton10, PushButton11, Text1,
                        PushButton7};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Form1::Form_Load()
{
    setWindowTitle(QLatin1String(Product::Name));
    m_shell.setApplicationTitle(QLatin1String(Product::Name));
    ListView1->setHeaderLabels({QStringLiteral("Image File(s)")});
    ListView1->setColumnWidth(0, 6500 / 15);
}

void Form1::setMousePointer(int mode)
{
    m_mousePointer = mode;
    switch (mode) {
    case PointerHost::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerHost::Custom:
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
    if (m_mousePointer == PointerHost::Custom)
        setMousePointer(PointerHost::Custom);
}

OverlayContext Form1::overlayContext()
{
    return OverlayContext{m_shell,       *ListView1,    [this] { return Text1->text(); },
                          *ProgressBar1, *ProgressBar2, *this,
                          P->surface(),  P2->surface(), P3->surface()};
}

void Form1::PushButton2_Click()
{
    OverlayContext context = overlayContext();
    RunOverlay(context);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once, also in the middle of a run.
    event->accept();
    m_shell.endProgram();
}
