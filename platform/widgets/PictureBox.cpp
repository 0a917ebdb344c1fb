#include "platform/widgets/PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    // Only the visible part is converted; the window keeps these boxes out of sight.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect shown = rect().intersected(QRect(0, 0, m_surface.width(), m_surface.height()));
    if (shown.isEmpty())
        return;
    QImage part(shown.width(), shown.height(), QImage::Format_BGR888);
    for (int y = 0; y < shown.height(); ++y)
        memcpy(part.scanLine(y), m_surface.scanLine(y), size_t(shown.width()) * 3);
    painter.drawImage(0, 0, part);
}
