#pragma once

#include "platform/imageio/Surface.h"

#include <QWidget>

// A window's picture box: it keeps a persistent surface and paints it.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    Surface &surface() { return m_surface; }
    const Surface &surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Surface m_surface;
};
