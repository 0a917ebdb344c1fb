#pragma once

#include <QPushButton>

// A push button whose caption breaks between words when one line does not fit,
// as the tall "Move Up" and "Move Down" buttons need.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
