/*
 * Connects the image list's keys, clicks and mouse to the list-editing and ordering routines, and
 * builds the list's context menu. An item click records the selected entry as a persistent index
 * and sets the drag pointer. A mouse press turns drag mode on. Each move while it is on asks
 * ListEditing::DragOver to move that entry toward the entry under the pointer, then follows the
 * entry to its new place. Releasing the button ends the drag. A context menu asked for by mouse is
 * held back when the model's data changed since the last press, so a right-button drag that
 * reordered entries ends without a menu.
 */
#include "app/Form1.h"

#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "imagelist/ListEditing.h"
#include "imagelist/ListOrder.h"
#include "platform/imageio/PictureHeader.h"
#include "platform/widgets/ListView.h"

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

namespace {

// Compared with the key code the list's keyDown signal passes; any other key does nothing here.
constexpr int DeleteKey = 46;

} // namespace

void Form1::wireListEditing()
{
    connect(ListView1, &ListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(ListView1, &ListView::dblClick, this, &Form1::ListView1_DblClick);
    connect(PushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(ListView1, &ListView::itemClick, this, &Form1::ListView1_ItemClick);
    connect(ListView1, &ListView::mouseDown, this, &Form1::ListView1_MouseDown);
    connect(ListView1, &ListView::mouseMove, this, &Form1::ListView1_MouseMove);
    connect(ListView1, &ListView::mouseUp, this, &Form1::ListView1_MouseUp);
}

int Form1::dragSourcePosition() const
{
    // List positions are 1-based, so 0 is free to mean no drag source, as before the first item
    // click.
    return m_dragSource ? ListView1->positionOf(*m_dragSource) : 0;
}

void Form1::ListView1_KeyDown(int keyCode, int)
{
    if (keyCode == DeleteKey)
        ListEditing::RemoveSelected(*ListView1, *this);
}

void Form1::ListView1_DblClick()
{
    ListEditing::RemoveSelected(*ListView1, *this);
}

void Form1::PushButton10_Click()
{
    ListEditing::ClearList(*ListView1, *this, m_shell);
}

void Form1::PushButton5_Click()
{
    ListEditing::MoveUp(*ListView1, *this, m_shell);
}

void Form1::PushButton6_Click()
{
    ListEditing::MoveDown(*ListView1, *this, m_shell);
}

void Form1::ListView1_ItemClick(int)
{
    // The pointer image is read afresh at every click; without a readable file
    // the list keeps the plain arrow and the drag works all the same.
    QImageReader reader(
        Main::CollapseBackslashes(m_shell.programFolder() + QStringLiteral("/drag.ico")));
    const QImage image = reader.read();
    if (image.isNull())
        ListView1->setArrowPointer();
    else
        ListView1->setImagePointer(QCursor(QPixmap::fromImage(image)));
    ListView1->setManualDragOut();
    // A persistent index keeps pointing at the clicked entry when rows move, so later mouse moves
    // find where it is now.
    m_dragSource = std::make_unique<QPersistentModelIndex>(
        ListView1->entryReference(ListView1->selectedPosition()));
}

void Form1::ListView1_MouseDown(Qt::MouseButton, QPoint)
{
    // Set for any button; only MouseUp clears it, so every move between the two is treated as a
    // drag.
    m_dragMode = true;
}

void Form1::ListView1_MouseMove(Qt::MouseButtons, QPoint position)
{
    // While no command runs, each move puts the form's pointer back to the default.
    if (!isBusy())
        setMousePointer(PointerHost::Default);
    if (!m_dragMode)
        return;
    // A drag source whose entry was removed counts as none.
    const int hit = ListView1->hitTest(position);
    const int source = dragSourcePosition();
    // DragOver is given the source's current position and returns the position the entry has after
    // this step. When that differs, the stored reference is pointed at the entry now at that
    // position, so the next move starts from where the dragged entry landed.
    const int moved = ListEditing::DragOver(*ListView1, source, hit, cursorPosition);
    if (moved != source)
        *m_dragSource = ListView1->entryReference(moved);
}

void Form1::ListView1_MouseUp(Qt::MouseButton, QPoint)
{
    // Ends the drag. The pointer chosen at the item click goes back to the plain arrow.
    m_dragMode = false;
    ListView1->setArrowPointer();
}

void Form1::wireListMenu()
{
    // Parented to the window, so it is deleted with it.
    ListView1Menu = new QMenu(this);
    ListView1Menu->setObjectName(QStringLiteral("ListView1Menu"));
    ListView1Menu->setAccessibleName(QStringLiteral("Image list commands"));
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
    // Any change to the model's data after a press marks the list as changed until the next press
    // clears the flag.
    connect(ListView1->model(), &QAbstractItemModel::dataChanged, this,
            [this] { m_listChangedSincePress = true; });
    connect(mnuReverseOrder, &QAction::triggered, this, &Form1::mnuReverseOrder_Click);
    connect(mnuSortByName, &QAction::triggered, this, &Form1::mnuSortByName_Click);
    connect(mnuSortByDateTaken, &QAction::triggered, this, &Form1::mnuSortByDateTaken_Click);
}

void Form1::ListView1_ContextMenu(QPoint globalPosition, bool byKeyboard)
{
    // A menu asked for from the keyboard is always shown. One asked for by mouse is shown only if
    // the list is unchanged since the last press.
    if (!byKeyboard && m_listChangedSincePress)
        return;
    ListView1Menu->popup(globalPosition);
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
    // Orders entries by the date-taken field read from each picture's header.
    ListOrder::SortByDate(*ListView1, *this, PictureHeader::DateTaken);
}
