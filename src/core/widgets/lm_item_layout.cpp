/*
 * Packs items side by side and wraps them onto further lines. Measuring and placing share one code
 * path, with `apply` deciding whether geometry is set, so the height reported for a width matches
 * what is placed later. The alignment picks a pass that starts from the first item or from the
 * last; both skip empty items and cap an item's width at the rectangle's.
 */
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
        // Lines can wrap down to a single item, so the widest item alone sets the minimum width.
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
    // Items of different heights on one line (a 44 high field beside a 39 high chip track) are
    // centred on the line.
    int y = rect.y();
    std::vector<std::pair<QLayoutItem *, QSize>> line;
    int lineWidth = 0, lineHeight = 0;
    // Captures by reference: it must run before y, lineHeight and line are reset for the next
    // line.
    const auto place = [&] {
        int x = rect.x();
        for (const auto &[item, size] : line) {
            if (apply)
                item->setGeometry(QRect(x, y + (lineHeight - size.height()) / 2, size.width(), size.height()));
            x += size.width() + m_gap;
        }
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const QSize size(std::min(hint.width(), rect.width()), hint.height());
        // At width 100 and gap 8, items of 40, 40 and 30 add up to 40, 88 and 126, so the third
        // wraps. An item never wraps off an empty line.
        if (!line.empty() && lineWidth + m_gap + size.width() > rect.width()) {
            place();
            y += lineHeight + m_gap;
            line.clear();
            lineWidth = lineHeight = 0;
        }
        lineWidth += (line.empty() ? 0 : m_gap) + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.emplace_back(item, size);
    }
    // The loop places a line only when a later item wraps, so the last line is still pending.
    place();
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
        // QRect::right() is x + width - 1, hence the added one.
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
    // Every line left a gap below it; the last one is taken off, and no lines give 0.
    return y - rect.y() - (y > rect.y() ? m_gap : 0);
}

} // namespace lumora
