#pragma once

#include <QLayout>
#include <QList>

#include <algorithm>

namespace lumora {

// Base of the kit's own layouts: it owns a plain list of items, and one arrange() both measures
// (apply false, for heightForWidth) and places them (apply true) for a rectangle.
class LmItemLayout : public QLayout
{
public:
    explicit LmItemLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~LmItemLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

    // The height `item` wants at `width`, never below its minimum.
    static int itemHeight(QLayoutItem *item, int width)
    {
        const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        return std::max(h, item->minimumSize().height());
    }

protected:
    // The height the items take at rect's width; places them only when `apply`.
    virtual int arrange(const QRect &rect, bool apply) const = 0;
    QList<QLayoutItem *> m_items;
};

// Items side by side at their preferred widths, wrapping onto further lines: from the left edge,
// or with Qt::AlignRight from the right end, the last item rightmost on the first line (actions).
class LmFlowLayout : public LmItemLayout
{
public:
    LmFlowLayout(QWidget *parent, int gap, Qt::Alignment alignment = Qt::AlignLeft);
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    int arrange(const QRect &rect, bool apply) const override;

private:
    int arrangeFromLeft(const QRect &rect, bool apply) const;
    int arrangeFromRight(const QRect &rect, bool apply) const;
    int m_gap;
    Qt::Alignment m_alignment;
};

} // namespace lumora
