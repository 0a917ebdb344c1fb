#pragma once

#include "platform/ItemList.h"

#include <QTreeWidget>

// The one-column list control: a header, one text an entry, one current entry.
class ListView : public QTreeWidget, public ItemList {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);

    int count() const override;
    QString text(int position) const override;
    void setText(int position, const QString &text) override;
    void insert(int position, const QString &text) override;
    void append(const QString &text) override;
    void remove(int position) override;
    void clear() override;
    int selectedPosition() const override;
    void select(int position) override;
    void ensureVisible(int position) override;
    void setFocus() override;

    // The entry under a point of the list's viewport, 0 for none.
    int hitTest(const QPoint &viewportPoint) const;

private:
    QTreeWidgetItem *itemAt(int position) const;
};
