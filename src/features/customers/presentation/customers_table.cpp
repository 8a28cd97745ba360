/*
 * Paints a list of customers and turns mouse, keyboard and accessibility input into open and
 * delete requests. One geometry function places the columns and buttons for the painted rows, the
 * head, the click test and the accessible actions, so what is seen and what reacts stay in step.
 * The view passes the hover point and the wide flag to its delegate, which reads them while
 * painting. The view does not scroll: it resizes itself to its row count and leaves scrolling to
 * the page around it. Nothing is opened or deleted here; the signals leave that to their
 * receivers.
 */
#include "features/customers/presentation/customers_table.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_text_cache.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customers_model.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace lumora {

namespace {

// Also sets the initials' font size (0.36 * 32 = 11.52) and the avatar's corner radius, so a new
// value scales all three.
constexpr int kAvatar = 32;
constexpr int kButton = 32;
constexpr int kOpenWidth = 56;

struct RowFonts
{
    QFont name = LmText::style(14.5, 600).font();
    QFont small = LmText::style(12.5).font();
    QFont cell = LmText::style(14).font();
    QFont amount = LmText::style(14, 600).font();
    QFont button = LmText::style(14.5, 600).font();
    QFont head = LmText::style(12, 600).font();
    QFont initials = [] {
        LmTextStyle s = LmText::style(0.36 * kAvatar, 700);
        s.family = QStringLiteral("BricolageGrotesque");
        return s.font();
    }();
};

// Built on the first call, not at program start, because fonts need the running application. Later
// calls return the same set, so references to its members stay valid.
const RowFonts &fonts()
{
    static const RowFonts f;
    return f;
}

void drawText(QPainter &p, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // A column that geometry left out is a default QRect of width 0, and a squeezed one is clamped
    // to 0. Both end here, so callers need not check first.
    if (rect.width() <= 0)
        return;
    LmTextCache::of(font).draw(p, color, rect, text, align);
}

QString balanceText(const CustomerSummary &c)
{
    // The limit keeps rounding remains from showing as a debt: 0.01 gives an amount, while 0.003,
    // zero and a negative balance give the dash. paint() picks font and colour by the same limit,
    // so change both together.
    return c.balance > 0.004 ? para(c.balance) : QStringLiteral("—");
}

} // namespace

// Lays the parts out from the right edge inwards and gives the rest to the name. Parts that do not
// apply keep their empty default, which callers test with isEmpty(). Wide example, x from 0, width
// 1000, money and delete on: remove starts at 952, open at 888, balance at 738, lastWork at 618,
// works at 534, phone at 384, and left runs from 20 for 352 pixels.
CustomerRowGeometry CustomerRowGeometry::of(const QRect &row, bool wide, bool money, bool canDelete, int balanceWidth)
{
    CustomerRowGeometry g;
    const int cy = row.center().y();
    const int left = row.left() + (wide ? 20 : 16);
    // QRect::right() is the last pixel inside, so the 1 makes `end` the edge just past it, and
    // widths can be subtracted directly.
    int end = row.right() + 1 - (wide ? 16 : 12);
    if (canDelete)
        g.remove = QRect(end - kButton, cy - kButton / 2 + 1, kButton, kButton);
    if (wide) {
        const int openRight = canDelete ? g.remove.left() - 8 : end;
        g.open = QRect(openRight - kOpenWidth, cy - kButton / 2 + 1, kOpenWidth, kButton);
        // The button zone is 136 wide with or without the trash, so the columns do not move with
        // the delete right. With it, 32 + 8 + 56 = 96 are used and 40 stay free before the
        // columns.
        int x = end - 136;
        if (money) {
            g.balance = QRect(x - 110, row.top(), 110, row.height());
            x -= 110;
        }
        g.lastWork = QRect(x - 120, row.top(), 120, row.height());
        x -= 120 + 24;
        g.works = QRect(x - 60, row.top(), 60, row.height());
        x -= 60;
        g.phone = QRect(x - 150, row.top(), 150, row.height());
        x -= 150;
        // With money the fixed parts and gaps take 648 pixels, so a narrower wide row leaves the
        // name no width at all; the clamp keeps that from turning negative.
        g.left = QRect(left, row.top(), std::max(0, x - 12 - left), row.height());
    } else {
        // Narrow example, width 360 with delete and a balance text of 70: remove starts at 316,
        // balance covers 242 up to 312, and left runs from 16 for 218 pixels.
        int x = canDelete ? g.remove.left() - 4 : end;
        if (money) {
            g.balance = QRect(x - balanceWidth, row.top(), balanceWidth, row.height());
            x -= balanceWidth + 8;
        }
        g.left = QRect(left, row.top(), std::max(0, x - left), row.height());
    }
    return g;
}

// --- delegate ----------------------------------------------------------------------------------

CustomersTableDelegate::CustomersTableDelegate(bool money, bool canDelete, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_money(money)
    , m_canDelete(canDelete)
{
}

// Measures the balance only in the narrow form, where its width decides how much is left for the
// name; the wide form has a fixed column. Rounding up and adding 2 keeps the text from being cut
// by a fraction of a pixel.
CustomerRowGeometry CustomersTableDelegate::geometry(const QRect &row, const CustomerSummary &customer,
                                                     const QWidget *) const
{
    int balanceWidth = 0;
    if (m_money && !m_wide)
        balanceWidth = int(std::ceil(LmTextCache::of(fonts().amount).advance(balanceText(customer)))) + 2;
    return CustomerRowGeometry::of(row, m_wide, m_money, m_canDelete, balanceWidth);
}

QSize CustomersTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height must be the same for each row: the view is set to uniform item sizes, and
    // fitHeight() multiplies by this constant.
    return {option.rect.width(), rowHeight};
}

void CustomersTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // A row can only be painted straight from a CustomersModel. With a proxy model in between, the
    // cast fails and the row stays blank.
    const auto *model = qobject_cast<const CustomersModel *>(index.model());
    if (!model)
        return;
    const CustomerSummary *c = &model->customer(index.row());
    const QWidget *view = option.widget;
    const LmPalette &pal = LmContext::lm(view);
    const RowFonts &f = fonts();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The first row has no rule of its own, but its pixel is still left out of the content below,
    // so the contents of all rows sit at the same offset.
    if (index.row() > 0)
        p.fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1), pal.line);
    // The remaining 63 pixels are the row that geometry() expects. deleteButtonRect() and
    // paintedActions() trim the same pixel, or clicks would miss the painted buttons by one.
    const QRect row = option.rect.adjusted(0, 1, 0, 0);
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(row, withAlpha(pal.ink, 0.025));
    // The current row keeps its place when focus goes elsewhere, so the ring also asks whether the
    // view itself has focus.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        p.setPen(QPen(LmColors::brand, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(row).adjusted(3, 3, -3, -3), 10, 10);
    }

    const CustomerRowGeometry g = geometry(row, *c, view);

    // Avatar, name and the line under it.
    const QRectF avatar(g.left.left(), row.center().y() - kAvatar / 2.0 + 1, kAvatar, kAvatar);
    // Only its address is used, not its value; being static, it is the same address for each row
    // and each paint.
    static const char avatarKind = 0;
    const QString initials = basHarfler(c->name);
    LmPieces::paint(p, avatar.topLeft(), QRectF(0, 0, kAvatar, kAvatar), {&avatarKind, initials, 0, avatar.size()},
                    [&](QPainter &q, QPointF at) {
                        // Draws through the painter and position it is handed, not through `p` and
                        // the row, and sets the hints and pen it needs itself.
                        const QRectF square(at, avatar.size());
                        QLinearGradient gradient(square.topLeft(), square.bottomRight());
                        gradient.setColorAt(0, LmColors::brand);
                        gradient.setColorAt(1, LmColors::brandEnd);
                        q.setRenderHint(QPainter::Antialiasing);
                        q.setRenderHint(QPainter::TextAntialiasing);
                        q.setPen(Qt::NoPen);
                        q.setBrush(gradient);
                        q.drawRoundedRect(square, kAvatar / 3.0, kAvatar / 3.0);
                        LmTextCache::of(f.initials).draw(q, Qt::white, square, initials, Qt::AlignCenter);
                    });

    // Open works win over the phone. Two open works give "2 açık iş" in both forms; none gives the
    // phone in the narrow form and nothing in the wide one, which has a phone column. An empty
    // line lets the name sit in the middle of the row.
    QString sub;
    if (c->openWorks >= 1)
        sub = QString::number(c->openWorks) + QStringLiteral(" açık iş");
    else if (!m_wide)
        sub = telefon(c->phone);
    const int textLeft = g.left.left() + kAvatar + 12;
    const QRect text(textLeft, row.top(), std::max(0, g.left.right() + 1 - textLeft), row.height());
    if (sub.isEmpty()) {
        drawText(p, text, c->name, f.name, pal.ink);
    } else {
        // The two lines meet around the middle: the name is bottom-aligned in the 20 pixels above
        // `cy`, the small line top-aligned from one pixel below it. Different font heights
        // therefore do not change the gap's place.
        const int cy = row.center().y() + 1;
        drawText(p, QRect(text.left(), cy - 20, text.width(), 20), c->name, f.name, pal.ink,
                 Qt::AlignLeft | Qt::AlignBottom);
        drawText(p, QRect(text.left(), cy + 1, text.width(), 18), sub, f.small, pal.inkMuted,
                 Qt::AlignLeft | Qt::AlignTop);
    }

    if (m_wide) {
        drawText(p, g.phone, telefon(c->phone), f.cell, pal.inkSoft);
        drawText(p, g.works, QString::number(c->workCount), f.cell, pal.inkSoft, Qt::AlignRight | Qt::AlignVCenter);
        drawText(p, g.lastWork, tarih(c->lastWorkAt), f.cell, pal.inkSoft);
    }
    if (m_money) {
        const bool owes = c->balance > 0.004;
        drawText(p, g.balance, balanceText(*c), owes ? f.amount : f.cell, owes ? pal.errFg : pal.inkMuted,
                 Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!g.open.isEmpty()) {
        // The half-pixel inset puts the 1-pixel border on whole pixels, so it is not smeared over
        // two by antialiasing.
        const QRectF r = QRectF(g.open).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(pal.lineStrong, 1));
        p.setBrush(pal.surface);
        p.drawRoundedRect(r, 14, 14);
        // The hover point and the row rectangles are both in viewport coordinates, so no mapping
        // is needed. At (-1, -1), its value when the mouse is away, no button contains it.
        if (g.open.contains(m_hover)) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.ink, 0.08));
            p.drawRoundedRect(r, 14, 14);
        }
        drawText(p, g.open, QStringLiteral("Aç"), f.button, pal.ink, Qt::AlignCenter);
    }
    if (!g.remove.isEmpty()) {
        const bool hover = g.remove.contains(m_hover);
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.ink, 0.07));
            p.drawEllipse(QRectF(g.remove).adjusted(1, 1, -1, -1));
        }
        const QRectF icon(g.remove.center().x() - 8.5, g.remove.center().y() - 8.5, 18, 18);
        LmIcon::paint(p, icon, QStringLiteral("trash"), hover ? pal.errFg : pal.inkMuted);
    }
    p.restore();
}

// --- head ------------------------------------------------------------------------------------

CustomersTableHead::CustomersTableHead(bool money, bool canDelete, QWidget *parent)
    : QWidget(parent)
    , m_money(money)
    , m_canDelete(canDelete)
{
    setObjectName(QStringLiteral("customersHead"));
    setFixedHeight(40);
}

void CustomersTableHead::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), pal.surfaceAlt);
    p.fillRect(QRect(0, height() - 1, width(), 1), pal.line);
    // Always the wide form, since the narrow one has no titles. The titles line up with the rows
    // only while head and table have the same left edge, width and two flags; the pixel taken off
    // is the rule at the bottom.
    const CustomerRowGeometry g = CustomerRowGeometry::of(rect().adjusted(0, 0, 0, -1), true, m_money, m_canDelete);
    const QFont &font = fonts().head;
    drawText(p, g.left, QStringLiteral("Müşteri"), font, pal.inkMuted);
    drawText(p, g.phone, QStringLiteral("Telefon"), font, pal.inkMuted);
    drawText(p, g.works, QStringLiteral("İş"), font, pal.inkMuted, Qt::AlignRight | Qt::AlignVCenter);
    drawText(p, g.lastWork, QStringLiteral("Son işlem"), font, pal.inkMuted);
    if (m_money)
        drawText(p, g.balance, QStringLiteral("Bakiye"), font, pal.inkMuted, Qt::AlignRight | Qt::AlignVCenter);
}

// --- table -----------------------------------------------------------------------------------

CustomersTable::CustomersTable(CustomersModel *model, bool money, bool canDelete, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new CustomersTableDelegate(money, canDelete, this))
{
    setObjectName(QStringLiteral("customersTable"));
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the result. setWide() can then settle for a repaint,
    // as both forms are equally high.
    setUniformItemSizes(true);
    // Without selection the view still keeps a current index, which is what Enter, Delete and the
    // focus ring work on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and the buttons would not light
    // up on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    lmSeeThrough(this);
    LmClickCursor::apply(viewport());
    setModel(model);
    const auto refit = [this] { fitHeight(); };
    // Connected after setModel(), so the view's own handlers for a change run before the height is
    // fitted to the new row count.
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
    fitHeight();
}

void CustomersTable::setWide(bool wide)
{
    if (wide == m_delegate->isWide())
        return;
    m_delegate->setWide(wide);
    viewport()->update();
}

// "customer-42" gives the row of id 42. A key with another prefix, or with something after the
// prefix that is not a number, gives -1.
int CustomersTable::rowOfKey(const QString &key) const
{
    static const QString prefix = QStringLiteral("customer-");
    if (!key.startsWith(prefix))
        return -1;
    bool ok = false;
    const qint64 id = key.mid(prefix.size()).toLongLong(&ok);
    return ok ? m_model->rowOfId(id) : -1;
}

QRect CustomersTable::rowRect(int row) const
{
    // Accepts the -1 of rowOfKey() and of an invalid index, and answers with an empty rectangle
    // that callers can test.
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return visualRect(m_model->index(row, 0));
}

QRect CustomersTable::deleteButtonRect(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    return m_delegate->geometry(r.adjusted(0, 1, 0, 0), m_model->customer(row), this).remove;
}

QString CustomersTable::paintedRowName(int row) const
{
    // What the row shows, the narrow form's phone included; the balance only with money.
    const CustomerSummary &c = m_model->customer(row);
    QStringList said{c.name};
    if (c.openWorks >= 1)
        said << QString::number(c.openWorks) + QStringLiteral(" açık iş");
    said << telefon(c.phone);
    if (m_delegate->money())
        said << QStringLiteral("Bakiye: ") + balanceText(c);
    return said.join(QStringLiteral(" · "));
}

bool CustomersTable::paintedRowPresses(int) const
{
    return true;
}

void CustomersTable::pressPaintedRow(int row)
{
    // The temporary copy lives until the emit returns, so a handler that resets the model does not
    // pull the customer away from the slots still to run.
    Q_EMIT openRequested(CustomerSummary(m_model->customer(row)));
}

QList<LmPaintedAction> CustomersTable::paintedActions(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    const CustomerSummary &customer = m_model->customer(row);
    const CustomerRowGeometry g = m_delegate->geometry(r.adjusted(0, 1, 0, 0), customer, this);
    QList<LmPaintedAction> actions;
    if (!g.open.isEmpty())
        actions << LmPaintedAction{QStringLiteral("openCustomer-%1").arg(customer.id), QStringLiteral("Aç"), g.open};
    if (!g.remove.isEmpty())
        actions << LmPaintedAction{QStringLiteral("deleteCustomer-%1").arg(customer.id),
                                   QStringLiteral("Müşteriyi sil"), g.remove};
    return actions;
}

void CustomersTable::pressPaintedAction(int row, const QString &key)
{
    // Copies: the handlers may reload the model.
    const CustomerSummary customer = m_model->customer(row);
    // Only the prefix of the key counts. The customer comes from `row`, the id in the key is not
    // compared, and a key that is not a delete key opens.
    if (key.startsWith(QLatin1String("deleteCustomer-")))
        Q_EMIT deleteRequested(customer);
    else
        Q_EMIT openRequested(customer);
}

void CustomersTable::fitHeight()
{
    // Three rows give 3 * 64 = 192 pixels, an empty list gives 0. The minimum is checked as well
    // because the height may already match by chance without being fixed yet.
    const int height = m_model->rowCount() * CustomersTableDelegate::rowHeight;
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void CustomersTable::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    // Remembers the row under a left press. Another button, or a press beside the rows, leaves an
    // invalid index, so the release that follows does nothing.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
}

void CustomersTable::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Press and release must fall on the same row, so dragging away to another row cancels the
    // click.
    const bool clicked = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed;
    m_pressed = QModelIndex();
    if (!clicked)
        return;
    // Copies: the handlers may reload the model.
    const CustomerSummary customer = m_model->customer(index.row());
    // Only the trash needs a test: the open button does the same as the rest of the row.
    if (deleteButtonRect(index.row()).contains(pos))
        Q_EMIT deleteRequested(customer);
    else
        Q_EMIT openRequested(customer);
}

void CustomersTable::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setHoverPoint(event->position().toPoint());
}

void CustomersTable::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHoverPoint({-1, -1});
}

void CustomersTable::setHoverPoint(QPoint point)
{
    // Only the rows under the old and the new point change their look.
    const QModelIndex before = indexAt(m_delegate->hoverPoint());
    m_delegate->setHoverPoint(point);
    const QModelIndex after = indexAt(point);
    if (before.isValid())
        viewport()->update(visualRect(before));
    if (after.isValid() && after != before)
        viewport()->update(visualRect(after));
}

void CustomersTable::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
        Q_EMIT openRequested(m_model->customer(current.row()));
        return;
    }
    // Without the delete right the key falls through to the list's default handling.
    if (key == Qt::Key_Delete && current.isValid() && m_delegate->canDelete()) {
        Q_EMIT deleteRequested(m_model->customer(current.row()));
        return;
    }
    // The base class moves the current row first; the lines below then read the new one.
    QListView::keyPressEvent(event);
    // The page scrolls, not the list: bring the current row into the page's sight.
    const QRect r = rowRect(currentIndex().row());
    if (r.isEmpty())
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(this)) {
            // The row's centre is mapped into the scrolled content, because that is what
            // ensureVisible() counts in. The vertical margin of a full row height around the
            // centre shows the whole row and half a row beyond it, if the page has room.
            const QPoint centre = viewport()->mapTo(area->widget(), r.center());
            area->ensureVisible(centre.x(), centre.y(), 0, r.height());
            break;
        }
    }
}

void CustomersTable::wheelEvent(QWheelEvent *event)
{
    // The list never scrolls itself: the page around it does.
    event->ignore();
}

// Tooltip events reach a scroll area through its viewport, so they are caught here. The trash is
// only painted and has no widget to carry a tooltip; anywhere else an open one is hidden.
bool CustomersTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && deleteButtonRect(index.row()).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Müşteriyi sil"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void CustomersTable::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Rows lay out from the top, whatever scrolled them before.
    verticalScrollBar()->setValue(0);
}

} // namespace lumora
