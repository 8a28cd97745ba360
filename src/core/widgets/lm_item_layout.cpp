#include "core/widgets/lm_item_layout.h"

#include <algorithm>
#include <vector>

namespace lumora {

LmFlowLayout::LmFlowLayout(QWidget *parent, int gap, Qt::Alignment alignment)
    : LmItemLayout(parent)
    , m_gap(gap)
    , m_alignment(alignment)
{
}

QSize LmFlowLayout::sizeHint() const
{
    int w = 0, h = 0;
    for (QLayoutItem *item : m_items) {
        w += item->sizeHint().width() + (w ? m_gap : 0);
        h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
}

QSize LmFlowLayout::minimumSize() const
{
    int w = 0, h = 0;
    for (QLayoutItem *item : m_items) {
        w = std::max(w, item->minimumSize().width());
        h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
}

int LmFlowLayout::arrange(const QRect &rect, bool apply) const
{
    return m_alignment & Qt::AlignRight ? arrangeFromRight(rect, apply) : arrangeFromLeft(rect, apply);
}

int LmFlowLayout::arrangeFromLeft(const QRect &rect, bool apply) const
{
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        const int w = std::min(size.width(), rect.width());
        if (x > rect.x() && x + w > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(x, y, w, size.height()));
        x += w + m_gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight - rect.y();
}

int LmFlowLayout::arrangeFromRight(const QRect &rect, bool apply) const
{
    // Fill lines from the right: the last item sits at the right end of the first line.
    std::vector<std::vector<QLayoutItem *>> lines(1);
    int used = 0;
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        QLayoutItem *item = m_items[i];
        if (item->isEmpty())
            continue;
        const int w = std::min(item->sizeHint().width(), rect.width());
        if (!lines.back().empty() && used + m_gap + w > rect.width()) {
            lines.emplace_back();
            used = 0;
        }
        used += (lines.back().empty() ? 0 : m_gap) + w;
        lines.back().push_back(item);
    }
    int y = rect.y();
    for (const auto &line : lines) {
        if (line.empty())
            continue;
        int lineHeight = 0;
        for (QLayoutItem *item : line)
            lineHeight = std::max(lineHeight, item->sizeHint().height());
        int x = rect.right() + 1;
        for (QLayoutItem *item : line) {
            const int w = std::min(item->sizeHint().width(), rect.width());
            x -= w;
            if (apply)
                item->setGeometry(QRect(x, y, w, lineHeight));
            x -= m_gap;
        }
        y += lineHeight + m_gap;
    }
    return y - rect.y() - (y > rect.y() ? m_gap : 0);
}

} // namespace lumora
