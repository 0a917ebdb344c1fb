#pragma once

#include <QString>
#include <QStringList>

// The list control's operations on its entries: texts at positions 1 to count, one
// current (selected) entry or none. Reading or changing a position that does not
// exist raises "Index out of bounds" (35600).
class ItemList {
public:
    virtual ~ItemList();

    virtual int count() const = 0;
    virtual QString text(int position) const = 0;
    virtual void setText(int position, const QString &text) = 0;
    // Sets the texts of the entries from position on, as one change: a list control
    // shows it at once rather than entry by entry.
    virtual void setTexts(int position, const QStringList &texts);
    // Adds at position (1 to count + 1); later entries move down.
    virtual void insert(int position, const QString &text) = 0;
    virtual void append(const QString &text) = 0;
    // Removes the entry at position; later entries move up.
    virtual void remove(int position) = 0;
    virtual void clear() = 0;

    // 0 when nothing is selected.
    virtual int selectedPosition() const = 0;
    virtual void select(int position) = 0;
    virtual void ensureVisible(int position) = 0;
    virtual void setFocus() = 0;

    // Every text, first to last.
    virtual QStringList texts() const;

protected:
    // Raises "Index out of bounds" unless 1 <= position <= last.
    static void checkPosition(int position, int last);
};

// An item list without a window, for the console companion and for tests.
class StringItemList : public ItemList {
public:
    StringItemList() = default;
    explicit StringItemList(QStringList items) : m_items(std::move(items)) {}

    int count() const override { return int(m_items.size()); }
    QString text(int position) const override;
    void setText(int position, const QString &text) override;
    void insert(int position, const QString &text) override;
    void append(const QString &text) override;
    void remove(int position) override;
    void clear() override;
    int selectedPosition() const override { return m_selected; }
    void select(int position) override;
    void ensureVisible(int position) override;
    void setFocus() override { ++focusCount; }

    int focusCount = 0;
    int lastVisible = 0;

private:
    QStringList m_items;
    int m_selected = 0;
};
