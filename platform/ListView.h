#pragma once

#include "platform/ItemList.h"

#include <QList>
#include <QTreeWidget>
#include <QUrl>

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

    // Drops from other programs.
signals:
    // A drag from outside moves over the list, proposing effect (1, copy); the
    // receiver clears *effect to refuse it.
    void OLEDragOver(const QList<QUrl> &urls, int *effect);
    // Something from outside was dropped on the list.
    void OLEDragDrop(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool isOwnDrag(const QDropEvent *event) const;
    void offerDrag(QDragMoveEvent *event);

    QTreeWidgetItem *itemAt(int position) const;
};
