#include "app/Form1.h"

#include "app/Inspector.h"
#include "imagelist/ListOrder.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/PictureHeader.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"

#include <QAction>
#include <QMenu>

void Form1::wireInspector()
{
    ListView1Menu = new QMenu(this);
    ListView1Menu->setObjectName(QStringLiteral("ListView1Menu"));
    mnuInspector = ListView1Menu->addAction(QStringLiteral("Inspector…"));
    mnuInspector->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    // The shortcut works wherever the focus is in the window, menu shown or not.
    addAction(mnuInspector);
    ListView1Menu->addSeparator();
    mnuReverseOrder = ListView1Menu->addAction(QStringLiteral("Reverse Order"));
    mnuSortByName = ListView1Menu->addAction(QStringLiteral("Sort by Name"));
    mnuSortByDateTaken = ListView1Menu->addAction(QStringLiteral("Sort by Date Taken"));

    connect(ListView1, &ListView::contextMenu, this, &Form1::ListView1_ContextMenu);
    // A right-button drag that moved entries asks for no menu when it ends.
    connect(ListView1, &ListView::mouseDown, this, [this] { m_listChangedSincePress = false; });
    connect(ListView1->model(), &QAbstractItemModel::dataChanged, this,
            [this] { m_listChangedSincePress = true; });
    connect(mnuInspector, &QAction::triggered, this, &Form1::mnuInspector_Click);
    connect(mnuReverseOrder, &QAction::triggered, this, &Form1::mnuReverseOrder_Click);
    connect(mnuSortByName, &QAction::triggered, this, &Form1::mnuSortByName_Click);
    connect(mnuSortByDateTaken, &QAction::triggered, this, &Form1::mnuSortByDateTaken_Click);
}

void Form1::ListView1_ContextMenu(QPoint globalPosition, bool byKeyboard)
{
    if (!byKeyboard && m_listChangedSincePress)
        return;
    ListView1Menu->popup(globalPosition);
}

void Form1::mnuInspector_Click()
{
    if (isBusy())
        return;
    openInspector();
}

void Form1::mnuReverseOrder_Click()
{
    ListOrder::ReverseOrder(*ListView1, *this);
}

void Form1::mnuSortByName_Click()
{
    ListOrder::SortByName(*ListView1, *this);
}

void Form1::mnuSortByDateTaken_Click()
{
    ListOrder::SortByDate(*ListView1, *this, PictureHeader::DateTaken);
}

void Form1::openInspector()
{
    if (!m_inspector) {
        m_inspector = std::make_unique<Inspector>(ListView1->model(), m_shell, m_settings);
        m_inspector->setWindowIcon(windowIcon());
        for (int run = 0; run < m_runs; ++run)
            m_inspector->runStarted();
    }
    const Surface &base = P->surface();
    m_inspector->setFallbackCanvas(QSize(base.width(), base.height()));
    m_inspector->open();
}

void Form1::restoreInspector()
{
    if (m_settings.GetGroupSetting(Inspector::SettingsGroup, Inspector::OpenKey) !=
        QLatin1String("true"))
        return;
    openInspector();
    // The main window stays the one in front, as at every start.
    activateWindow();
    raise();
}

void Form1::watchRun(OverlayContext &context)
{
    ++m_runs;
    // The window's own blend unless the inspector chose another.
    context.blend = m_inspector ? m_inspector->blendChoice() : BlendChoice{};
    if (m_inspector)
        m_inspector->runStarted();
    context.stepSaved = [this](const Surface &saved, const QString &path, int image, int images) {
        if (m_inspector)
            m_inspector->stepSaved(saved, path, image, images);
    };
    context.stopRequested = [this] { return m_inspector && m_inspector->stopRequested(); };
}

void Form1::runEnded()
{
    --m_runs;
    if (!m_inspector)
        return;
    m_inspector->runFinished();
    // A next run whose first entry does not load keeps this base.
    const Surface &base = P->surface();
    m_inspector->setFallbackCanvas(QSize(base.width(), base.height()));
}
