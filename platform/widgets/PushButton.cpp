/*
 * Paints the caption through QPushButton's own painting when it fits the style's contents
 * rectangle on one line, and otherwise draws the bevel, centred word-wrapped text and, with focus,
 * the focus frame itself.
 */
#include "platform/widgets/PushButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

PushButton::PushButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void PushButton::paintEvent(QPaintEvent *event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The test measures the whole caption in the widget font, so a caption even one pixel wider
    // than the contents area switches to wrapping.
    if (fontMetrics().horizontalAdvance(text()) <= contents.width()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    painter.drawItemText(contents, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                         text(), QPalette::ButtonText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
