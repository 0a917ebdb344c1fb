#include "app/Form1.h"

#include "common/PathRoutines.h"
#include "common/Shell.h"
#include "imagelist/ListEditing.h"
#include "platform/widgets/ListView.h"

#include <QImageReader>
#include <QPixmap>
#include <QPushButton>

namespace {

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
    m_dragSource = std::make_unique<QPersistentModelIndex>(
        ListView1->entryReference(ListView1->selectedPosition()));
}

void Form1::ListView1_MouseDown(Qt::MouseButton, QPoint)
{
    m_dragMode = true;
}

void Form1::ListView1_MouseMove(Qt::MouseButtons, QPoint position)
{
    if (!isBusy())
        setMousePointer(PointerHost::Default);
    if (!m_dragMode)
        return;
    // A drag source whose entry was removed counts as none.
    const int hit = ListView1->hitTest(position);
    const int source = dragSourcePosition();
    const int moved = ListEditing::DragOver(*ListView1, source, hit, cursorPosition);
    if (moved != source)
        *m_dragSource = ListView1->entryReference(moved);
}

void Form1::ListView1_MouseUp(Qt::MouseButton, QPoint)
{
    m_dragMode = false;
    ListView1->setArrowPointer();
}
