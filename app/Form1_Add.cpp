#include "app/Form1.h"

#include "common/Failure.h"
#include "imagelist/AddImages.h"
#include "platform/widgets/ListView.h"

#include <QPushButton>

void Form1::wireAdding()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(ListView1, &ListView::OLEDragOver, this, &Form1::ListView1_OLEDragOver);
    connect(ListView1, &ListView::OLEDragDrop, this, &Form1::ListView1_OLEDragDrop);
}

void Form1::PushButton1_Click()
{
    AddImages::AddImageFiles(m_shell, CommonDialog1, *ListView1);
}

void Form1::PushButton3_Click()
{
    AddImages::AddAllImagesInFolder(m_shell, m_settings, *ListView1, *this);
}

void Form1::ListView1_OLEDragOver(const QList<QUrl> &urls, int *effect)
{
    AddImages::DragOver(urls, *effect);
}

void Form1::ListView1_OLEDragDrop(const QList<QUrl> &urls)
{
    // A path that cannot be read ends the drop; what was added before it stays.
    // The failure goes no further: there is no handler above an event.
    ReportAndGoOn(m_shell, QString(), ReportAndGoOn::Silent)(
        0, [&] { AddImages::DropPaths(m_shell, *ListView1, AddImages::DroppedPaths(urls)); });
}
