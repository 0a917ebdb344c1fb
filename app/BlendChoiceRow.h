#pragma once

#include "overlay/BlendMode.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

// The inspector's "Blend" choice: how the next runs combine the images. It holds
// the choice only while the program runs; every start begins with the halving blend.
class BlendChoiceRow : public QWidget {
    Q_OBJECT
public:
    explicit BlendChoiceRow(QWidget *parent = nullptr);

    BlendChoice choice() const { return m_choice; }

    QLabel *BlendLabel = nullptr;
    QComboBox *ModeBox = nullptr;
    QDoubleSpinBox *FadeBox = nullptr; // trails' F

signals:
    void choiceChanged(const BlendChoice &choice);

private:
    void takeChoice();

    BlendChoice m_choice;
};
