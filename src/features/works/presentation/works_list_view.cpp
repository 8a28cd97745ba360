/*
 * Draws the works as painted rows, either table rows or cards, without a widget per row.
 * WorksModel holds the items, WorksDelegate measures and paints one item, and WorksListView joins
 * them, adds up the row heights and reports the work to open. Measuring and painting must agree: a
 * card's height and its drawing both come from cardGeometry(), and table rows and header both take
 * their columns from WorkColumns::forWidth(). New items arrive by a model reset, which makes the
 * view announce a new height to its layout. Amounts and payment states appear when the money flag
 * is on.
 */
#include "features/works/presentation/works_list_view.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_text_cache.h"
#include "core/widgets/lm_widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// The paddings serve both the measuring and the painting of a card; changing them for one alone
// would shift the drawing against the measured height.
constexpr double kCardPadH = 16, kCardPadV = 14, kFlowGap = 10, kFlowLineGap = 8;

QFont styled(double size, int weight, const QString &family = QStringLiteral("Inter"))
{
    LmTextStyle style = LmText::style(size, weight);
    style.family = family;
    return style.font();
}

// A pill left-aligned in a cell, shrunk to the cell's width, centred vertically on `cy`.
void paintPillInCell(QPainter &p, double x, double cy, double cellWidth, const QString &text, LmTone tone,
                     const LmPalette &pal)
{
    const QSizeF size = LmPill::sizeFor(text);
    LmPill::paint(p, QRectF(x, cy - size.height() / 2, std::min(size.width(), cellWidth), size.height()), text, tone,
                  pal);
}

void drawTextAt(QPainter &p, const LmTextCache &text, const QColor &color, double x, double baseline,
                const QString &shown)
{
    text.draw(p, color, QPointF(x, baseline), shown);
}

QString dueText(const WorkListItem &item)
{
    return tarih(item.dueDate);
}

} // namespace

// --- model -----------------------------------------------------------------------------------

WorksModel::WorksModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// The swap has to lie between the two reset calls: the view then drops its old indexes and lays
// the rows out again, and its modelReset handler updates the height.
void WorksModel::setItems(QList<WorkListItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int WorksModel::rowOf(std::int64_t id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

// A flat list: Qt also asks for the children of a row, and there are none.
int WorksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WorksModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const WorkListItem &item = m_items[index.row()];
    switch (role) {
    case KeyRole:
        // A name such as "work-42", by which rowRect() finds a row wherever it stands.
        return QStringLiteral("work-%1").arg(item.id);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1 %2").arg(item.receiptNo, item.customerName);
    default:
        return {};
    }
}

// --- columns ---------------------------------------------------------------------------------

WorkColumns WorkColumns::forWidth(double width, bool money)
{
    WorkColumns c;
    c.money = money;
    // Fixed widths; "Müşteri" and "İşlemler" share the rest 4 : 5. The empty 20 before "Durum"
    // is a column of its own.
    constexpr double customerLeast = 32 + 10 + 130, summaryLeast = 72;
    // Without money 112 + 118 + 20 + 136 = 386; with money 96 + 136 more, 618. The column count
    // below includes the empty one, so 6 or 8 columns have 5 or 7 gaps.
    const double fixed = 112 + 118 + 20 + 136 + (money ? 96 + 136 : 0);
    const int columns = money ? 8 : 6;
    // Not below 0, since a narrow width would otherwise give negative cells.
    const double flex = std::max(0.0, width - 2 * sidePadding - fixed - (columns - 1) * gap);
    double x = sidePadding;
    // Cells carry x and width alone; the painter adds the row's own top and height. The calls must
    // run in screen order, as each cell starts where the last one ended plus the gap.
    auto take = [&](QRectF &cell, double w) {
        cell = QRectF(x, 0, w, 0);
        x += w + gap;
    };
    take(c.receipt, 112);
    // The customer keeps room for about 14 letters of the name beside its avatar; the items give
    // way first, down to a short line of their own.
    const double customer = std::max(flex * 4 / 9, std::min(customerLeast, flex - summaryLeast));
    // With 450 to share the customer gets 200 and the items 250. With 300 the 4/9 share is 133, so
    // the least of 172 counts and 128 is left. With 200 the items are held at their 72 and the
    // customer gets 128. At 100 the 4/9 share wins again, about 44 and 56.
    take(c.customer, customer);
    take(c.summary, std::max(0.0, flex - customer));
    take(c.due, 118);
    if (money)
        take(c.total, 96);
    x += 20 + gap;
    take(c.status, 136);
    if (money)
        take(c.payment, 136);
    return c;
}

QString overdueText(const WorkListItem &item, const QDateTime &now)
{
    // Once delivered or cancelled a work has nothing to be late for, and without a due date there
    // is nothing to count from.
    if (!item.dueDate || (item.status != WorkStatus::inProgress && item.status != WorkStatus::ready))
        return {};
    // Days left, negated: -3 left gives "3 gün gecikti", while 0 or more gives an empty text,
    // which the callers read as not late.
    const std::int64_t late = -kalanGun(*item.dueDate, now);
    if (late < 1)
        return {};
    return QString::number(late) + QStringLiteral(" gün gecikti");
}

// --- delegate --------------------------------------------------------------------------------

struct WorksDelegate::CardGeometry
{
    // Positions are measured from the card's top left corner; paintCard() moves them to the row.
    QStringList summary;
    double summaryTop = 0;
    double flowTop = 0;
    std::vector<QRectF> flow; // receipt, due, status, payment (when shown)
    int height = 0;
};

// The fonts are looked up once. The clock is asked at each use, so a list left open past midnight
// shows the new count of late days when it is next painted.
WorksDelegate::WorksDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_bold14(LmTextCache::of(styled(14, 600)))
    , m_regular14(LmTextCache::of(styled(14, 400)))
    , m_muted12(LmTextCache::of(styled(12.5, 400)))
    , m_small12Bold(LmTextCache::of(styled(12.5, 700)))
    , m_figures14(LmTextCache::of(styled(14, 700)))
{
}

WorksDelegate::CardGeometry WorksDelegate::cardGeometry(const WorkListItem &item, int width) const
{
    CardGeometry g;
    const double inner = std::max(0.0, width - 2 * kCardPadH);
    // 34 is the height of the customer block; paintCard() draws it with the same number.
    double y = kCardPadV + 34;
    // Without a summary the card saves both the lines and the 8 above them, and summaryTop stays 0
    // with nothing to draw there.
    if (!item.summary.isEmpty()) {
        y += 8;
        g.summaryTop = y;
        g.summary = m_regular14.wrapped(item.summary, inner, 2);
        y += g.summary.size() * m_regular14.metrics().lineSpacing();
    }
    y += 10;
    g.flowTop = y;

    // Each piece gets a pill's height, text too, so texts and pills on one line share their
    // centre.
    const double lineH = LmPill::sizeFor(QString()).height();
    std::vector<double> widths;
    widths.push_back(m_small12Bold.advance(item.receiptNo));
    QString due = QStringLiteral("Teslim ") + dueText(item);
    const QString late = overdueText(item, m_now());
    double dueWidth = m_muted12.advance(due);
    // The late text is measured in its own bold font behind two spaces, the way paintCard() draws
    // it.
    if (!late.isEmpty())
        dueWidth += m_muted12.advance(QStringLiteral("  ")) + m_small12Bold.advance(late);
    widths.push_back(dueWidth);
    widths.push_back(LmPill::sizeFor(item.status.label()).width());
    if (m_money) {
        // A cancelled work shows a dash in place of the payment. Its width is pushed all the same,
        // because paintCard() reads the piece by its index.
        if (item.status == WorkStatus::cancelled)
            widths.push_back(m_regular14.advance(QStringLiteral("—")));
        else
            widths.push_back(LmPill::sizeFor(paymentState(item.total, item.paid).label).width());
    }
    double x = 0;
    for (double w : widths) {
        // A piece wider than the card is cut to it. The x > 0 below keeps such a piece from
        // leaving an empty line before it.
        w = std::min(w, inner);
        // With 300 inside and widths of 60, 120, 90 and 80, the first three end at 290; the fourth
        // would start at 300 and goes to the next line.
        if (x > 0 && x + w > inner) {
            x = 0;
            y += lineH + kFlowLineGap;
        }
        g.flow.emplace_back(kCardPadH + x, y, w, lineH);
        x += w + kFlowGap;
    }
    y += lineH + kCardPadV;
    // Rounded up, so a fraction of a pixel doesn't cut into the bottom padding.
    g.height = int(std::ceil(y));
    return g;
}

// Says in words what the row shows, under the same conditions for amounts and for cancelled works;
// paintedRowName() hands it out.
QString WorksDelegate::spokenText(const WorkListItem &item) const
{
    QStringList said{item.receiptNo, item.customerName, item.summary, QStringLiteral("Teslim: ") + dueText(item)};
    if (const QString late = overdueText(item, m_now()); !late.isEmpty())
        said << late;
    if (m_money)
        said << para(item.total.value_or(0));
    said << item.status.label();
    if (m_money && item.status != WorkStatus::cancelled)
        said << paymentState(item.total, item.paid).label;
    return said.join(QStringLiteral(" · "));
}

// Used by sizeHint() and by heightForWidth(), so the rows and the view's total height agree. Table
// rows share one height and skip the card measuring.
int WorksDelegate::rowHeight(const WorkListItem &item, int width) const
{
    if (m_table)
        return tableRowHeight;
    return cardGeometry(item, width).height;
}

QSize WorksDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const WorksModel *>(index.model());
    // Works on a WorksModel directly; behind a proxy model the cast fails and the row gets no
    // size.
    if (!model)
        return {0, 0};
    int width = option.rect.width();
    // The viewport's width is what a row will really get, and a card's height depends on it
    // through the wrapping.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    return {width, rowHeight(model->item(index.row()), width)};
}

void WorksDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const WorksModel *>(index.model());
    if (!model)
        return;
    const LmPalette &pal = LmContext::lm(option.widget);
    // The row with keyboard focus is lit like a hovered one, as long as its window is active.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver)
        || (option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_Active));
    painter->save();
    paintItem(*painter, option.rect, model->item(index.row()), pal, hovered);
    // A line under every row but the last (filled: the same pixels as a 1-px line, unstroked).
    if (index.row() + 1 < model->rowCount())
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), pal.line);
    painter->restore();
}

void WorksDelegate::paintItem(QPainter &p, const QRect &rect, const WorkListItem &item, const LmPalette &pal,
                              bool hovered) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (hovered)
        p.fillRect(rect, pal.surfaceAlt);
    if (m_table)
        paintTableRow(p, rect, item, pal);
    else
        paintCard(p, rect, item, pal);
}

// Serves the table and the cards. Name and phone are placed as one block of two lines, centred on
// the cell like the avatar, and both are elided to the width right of it.
void WorksDelegate::paintCustomer(QPainter &p, const QRectF &cell, const WorkListItem &item, const LmPalette &pal) const
{
    const double avatar = 32;
    LmAvatar::paint(p, QRectF(cell.x(), cell.center().y() - avatar / 2, avatar, avatar), item.customerName, false);
    const double x = cell.x() + avatar + 10;
    const double w = cell.right() - x;
    const QFontMetricsF &nameFm = m_bold14.metrics(), &phoneFm = m_muted12.metrics();
    const double block = nameFm.height() + 2 + phoneFm.height();
    const double top = cell.center().y() - block / 2;
    drawTextAt(p, m_bold14, pal.ink, x, top + nameFm.ascent(), m_bold14.elided(item.customerName, w));
    drawTextAt(p, m_muted12, pal.inkMuted, x, top + nameFm.height() + 2 + phoneFm.ascent(),
               m_muted12.elided(telefon(item.customerPhone), w));
}

void WorksDelegate::paintTableRow(QPainter &p, const QRect &rect, const WorkListItem &item, const LmPalette &pal) const
{
    // Needs the same width and money flag as the header, or the titles stand off their columns.
    const WorkColumns c = WorkColumns::forWidth(rect.width(), m_money);
    const double x0 = rect.x();
    const double cy = rect.y() + rect.height() / 2.0;
    auto cell = [&](const QRectF &col) { return QRectF(x0 + col.x(), rect.y(), col.width(), rect.height()); };

    // Receipt number over the intake date.
    {
        const QRectF r = cell(c.receipt);
        const QFontMetricsF &a = m_figures14.metrics(), &b = m_muted12.metrics();
        const double top = cy - (a.height() + 2 + b.height()) / 2;
        drawTextAt(p, m_figures14, pal.ink, r.x(), top + a.ascent(), m_figures14.elided(item.receiptNo, r.width()));
        drawTextAt(p, m_muted12, pal.inkMuted, r.x(), top + a.height() + 2 + b.ascent(),
                   m_muted12.elided(tarih(item.createdAt), r.width()));
    }
    paintCustomer(p, cell(c.customer), item, pal);
    {
        const QRectF r = cell(c.summary);
        const QStringList lines = m_regular14.wrapped(item.summary, r.width(), 2);
        const QFontMetricsF &fm = m_regular14.metrics();
        // First baseline: half the block above the middle, then down by the ascent. Two lines of
        // 20 start at cy - 20, one at cy - 10.
        double y = cy - lines.size() * fm.lineSpacing() / 2 + fm.ascent();
        for (const QString &line : lines) {
            drawTextAt(p, m_regular14, pal.ink, r.x(), y, line);
            y += fm.lineSpacing();
        }
    }
    {
        const QRectF r = cell(c.due);
        const QString late = overdueText(item, m_now());
        const QFontMetricsF &a = m_regular14.metrics(), &b = m_small12Bold.metrics();
        // The second line counts just when there is a late text, so a date alone sits in the
        // middle.
        const double block = a.height() + (late.isEmpty() ? 0 : 2 + b.height());
        const double top = cy - block / 2;
        drawTextAt(p, m_regular14, pal.ink, r.x(), top + a.ascent(), m_regular14.elided(dueText(item), r.width()));
        if (!late.isEmpty())
            drawTextAt(p, m_small12Bold, pal.errFg, r.x(), top + a.height() + 2 + b.ascent(),
                       m_small12Bold.elided(late, r.width()));
    }
    if (m_money) {
        const QRectF r = cell(c.total);
        const QString text = m_figures14.elided(para(item.total.value_or(0)), r.width());
        const QFontMetricsF &fm = m_figures14.metrics();
        // Right-aligned by the width of the elided text. The baseline lies (ascent - descent) / 2
        // below the middle: 14 and 4 give 5, which centres the letters on cy.
        drawTextAt(p, m_figures14, pal.ink, r.right() - m_figures14.advance(text),
                   cy + (fm.ascent() - fm.descent()) / 2, text);
    }
    {
        const QRectF r = cell(c.status);
        paintPillInCell(p, r.x(), cy, r.width(), item.status.label(), item.status.tone(), pal);
    }
    if (m_money) {
        const QRectF r = cell(c.payment);
        if (item.status == WorkStatus::cancelled) {
            const QFontMetricsF &fm = m_regular14.metrics();
            drawTextAt(p, m_regular14, pal.inkMuted, r.x(), cy + (fm.ascent() - fm.descent()) / 2, QStringLiteral("—"));
        } else {
            const PaymentState state = paymentState(item.total, item.paid);
            paintPillInCell(p, r.x(), cy, r.width(), state.label, state.tone, pal);
        }
    }
}

void WorksDelegate::paintCard(QPainter &p, const QRect &rect, const WorkListItem &item, const LmPalette &pal) const
{
    // Measured again rather than stored; the same item, width and day give the rectangles the
    // row's height was made from.
    const CardGeometry g = cardGeometry(item, rect.width());
    const double x0 = rect.x(), y0 = rect.y();
    const double right = x0 + rect.width() - kCardPadH;

    // Customer block, and the total at the right.
    double customerRight = right;
    if (m_money) {
        const QString total = para(item.total.value_or(0));
        const QFontMetricsF &fm = m_figures14.metrics();
        const double w = m_figures14.advance(total);
        // 17 is half of the customer block's 34, so the total stands level with the avatar. The
        // customer then gets the width left of it, less 12.
        drawTextAt(p, m_figures14, pal.ink, right - w, y0 + kCardPadV + 17 + (fm.ascent() - fm.descent()) / 2, total);
        customerRight = right - w - 12;
    }
    paintCustomer(p, QRectF(x0 + kCardPadH, y0 + kCardPadV, customerRight - x0 - kCardPadH, 34), item, pal);

    const QFontMetricsF &fm = m_regular14.metrics();
    double y = y0 + g.summaryTop + fm.ascent();
    for (const QString &line : g.summary) {
        drawTextAt(p, m_regular14, pal.ink, x0 + kCardPadH, y, line);
        y += fm.lineSpacing();
    }

    auto at = [&](size_t i) { return g.flow[i].translated(x0, y0); };
    auto baseline = [](const QRectF &r, const LmTextCache &text) {
        const QFontMetricsF &m = text.metrics();
        return r.center().y() + (m.ascent() - m.descent()) / 2;
    };
    {
        const QRectF r = at(0);
        drawTextAt(p, m_small12Bold, pal.ink, r.x(), baseline(r, m_small12Bold),
                   m_small12Bold.elided(item.receiptNo, r.width()));
    }
    {
        const QRectF r = at(1);
        const QString due = QStringLiteral("Teslim ") + dueText(item);
        const QString late = overdueText(item, m_now());
        // The due text may be shortened in a narrow card; the late text starts behind what is
        // really shown and gets the rest of the piece.
        const QString shownDue = m_muted12.elided(due, r.width());
        drawTextAt(p, m_muted12, pal.inkMuted, r.x(), baseline(r, m_muted12), shownDue);
        if (!late.isEmpty()) {
            const double x = r.x() + m_muted12.advance(shownDue + QStringLiteral("  "));
            drawTextAt(p, m_small12Bold, pal.errFg, x, baseline(r, m_small12Bold),
                       m_small12Bold.elided(late, r.right() - x));
        }
    }
    {
        const QRectF r = at(2);
        LmPill::paint(p, r, item.status.label(), item.status.tone(), pal);
    }
    // The fourth piece exists just with money on; the size is checked before at(3) reads it.
    if (m_money && g.flow.size() > 3) {
        const QRectF r = at(3);
        if (item.status == WorkStatus::cancelled) {
            drawTextAt(p, m_regular14, pal.inkMuted, r.x(), baseline(r, m_regular14), QStringLiteral("—"));
        } else {
            const PaymentState state = paymentState(item.total, item.paid);
            LmPill::paint(p, r, state.label, state.tone, pal);
        }
    }
}

// --- view ------------------------------------------------------------------------------------

WorksListView::WorksListView(QWidget *parent)
    : QListView(parent)
    , m_model(new WorksModel(this))
    , m_delegate(new WorksDelegate(this))
{
    setObjectName(QStringLiteral("worksList"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The view shows no scroll bars and takes the height of all its rows, so a long list has to be
    // scrolled by what surrounds it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Cards differ in height, so the view must ask for the size of each row.
    setUniformItemSizes(false);
    // Without a selection there is still a current row, which Enter opens.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);
    lmSeeThrough(this);
    // The height is fixed to what the view asks for; the flag set below makes the layout ask
    // heightForWidth() for it.
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::DefaultType));
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT openRequested(m_model->item(index.row()));
    });
    // Other items mean another total height, and the layout asks for it again after
    // updateGeometry().
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
}

// The result is in the viewport's coordinates; an unknown key gives an empty rectangle.
QRect WorksListView::rowRect(const QString &key) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(WorksModel::KeyRole).toString() == key)
            return visualRect(index);
    }
    return {};
}

QString WorksListView::paintedRowName(int row) const
{
    return m_delegate->spokenText(m_model->item(row));
}

void WorksListView::pressPaintedRow(int row)
{
    // A copy, so the item stays valid during the call even when a handler puts new items into the
    // model.
    Q_EMIT openRequested(WorkListItem(m_model->item(row)));
}

// Runs over each item and measures each card with its wrapping; an empty list gives 0.
int WorksListView::heightForWidth(int width) const
{
    int total = 0;
    for (const WorkListItem &item : m_model->items())
        total += m_delegate->rowHeight(item, width);
    return total;
}

QSize WorksListView::sizeHint() const
{
    // Before the first layout the width can be 0; 600 stands in, as wrapping at 0 would give no
    // usable height.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void WorksListView::keyPressEvent(QKeyEvent *event)
{
    // Enter with a current row is handled here and not passed on. Other keys, such as the arrows
    // that move the current row, go to the list.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT openRequested(m_model->item(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

void WorksListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Table rows keep their height at each width, so no new layout is asked for.
    if (!m_delegate->tableMode())
        updateGeometry(); // card heights follow the width
}

// --- header ----------------------------------------------------------------------------------

WorksTableHeader::WorksTableHeader(bool money, QWidget *parent)
    : QWidget(parent)
    , m_money(money)
{
    setObjectName(QStringLiteral("worksTableHeader"));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorksTableHeader::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), pal.surfaceAlt);
    p.setPen(QPen(pal.line, 1));
    // At a height of 40 the line is centred on 39.5, so it fills the bottom row of pixels.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    const WorkColumns c = WorkColumns::forWidth(width(), m_money);
    static const LmTextCache &titles = LmTextCache::of(styled(12.5, 600));
    const QFontMetricsF &fm = titles.metrics();
    const double baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2;
    // A right-aligned title ends where the amounts under it end, as both count back from the
    // column's right edge.
    auto title = [&](const QRectF &col, const QString &text, bool right = false) {
        const QString shown = titles.elided(text, col.width());
        const double x = right ? col.right() - titles.advance(shown) : col.x();
        titles.draw(p, pal.inkMuted, QPointF(x, baseline), shown);
    };
    title(c.receipt, QStringLiteral("Fiş"));
    title(c.customer, QStringLiteral("Müşteri"));
    title(c.summary, QStringLiteral("İşlemler"));
    title(c.due, QStringLiteral("Teslim"));
    if (m_money)
        title(c.total, QStringLiteral("Tutar"), true);
    title(c.status, QStringLiteral("Durum"));
    if (m_money)
        title(c.payment, QStringLiteral("Ödeme"));
}

} // namespace lumora
