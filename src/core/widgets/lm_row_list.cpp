/*
 * Shows a model's rows in a list that is as high as all of them together, so an outer page does
 * the scrolling. The delegate paints the rule and focus ring, then hands the rest of the row to
 * its subclass, which may also report a button rectangle. The list uses that rectangle for hover,
 * clicks, keys and painted actions, and announces a press through one signal. Height is the state
 * to keep in step: changes of the row count, the wide mode or the width lead back to fitHeight().
 */
#include "core/widgets/lm_row_list.h"

#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtMath>

namespace lumora {

LmRowDelegate::LmRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect LmRowDelegate::buttonRect(const QRect &, const QModelIndex &) const
{
    // An empty rectangle means no button: the list then shows no hover, takes no click and lets
    // Enter and Space through to the base class.
    return {};
}

QString LmRowDelegate::buttonText(const QModelIndex &) const
{
    return {};
}

QSize LmRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The index plays no part, so all rows are equally high; the list's uniform item sizes and its
    // fitted height both rest on this.
    return {option.rect.width(), rowHeight()};
}

void LmRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    const LmPalette &pal = LmContext::lm(view);
    // The view paints its rows with one painter, so what a row sets must be undone before the
    // next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1), pal.line);
    // With a row height of 57 the rule takes the first pixel and the content gets 56.
    // LmRowList::buttonRect() cuts off the same pixel, so both work from one rectangle.
    const QRect row = option.rect.adjusted(0, 1, 0, 0);
    // The ring marks the current row only while the list itself has the focus. Its pen stays set
    // for paintRow(), which must choose its own.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        painter->setPen(QPen(LmColors::brand, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(3, 3, -3, -3), 10, 10);
    }
    paintRow(*painter, row, index, view);
    painter->restore();
}

void LmRowDelegate::drawText(QPainter &painter, const QRectF &rect, const QString &text, const LmTextStyle &style,
                             const QColor &color, int lines, Qt::Alignment alignment)
{
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const double lineHeight = style.height ? style.lineHeight() : fm.height();
    // Lay the text out line by line; the last allowed line takes the rest, cut with "…".
    QString flat = text;
    // A line break becomes a space, so the text is one paragraph and only the width and `lines`
    // decide where it breaks.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no length until it has a width, so this must come before textLength() is
        // read.
        line.setLineWidth(rect.width());
        // With `lines` 2 the first pass takes what fits and the second elides all the remaining
        // text. With `lines` 1 the whole text is elided at once.
        if (shown.size() == lines - 1) {
            shown << fm.elidedText(flat.mid(line.textStart()), Qt::ElideRight, rect.width());
            break;
        }
        shown << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Counts the lines really used, so a short text allowed two lines is still centred as one.
    const double height = lineHeight * shown.size();
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - height) / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - height;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Text is drawn from its baseline. A line height of 20 with a font 16 high and an ascent of 12
    // puts it 14 below the line's top: 2 of spare room, then the ascent.
    const double ascentShift = (lineHeight - fm.height()) / 2 + fm.ascent();
    for (const QString &line : shown) {
        painter.drawText(QPointF(rect.left(), y + ascentShift), line);
        y += lineHeight;
    }
    painter.restore();
}

QSize LmRowDelegate::pillSize(const QString &text)
{
    const QSizeF size = LmPill::sizeFor(text);
    // Rounded up, as rounding down could leave the text less room than it needs.
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

void LmRowDelegate::paintPill(QPainter &p, const QRect &rect, const QString &text, LmTone tone,
                              const LmPalette &palette)
{
    LmPill::paint(p, QRectF(rect), text, tone, palette);
}

void LmRowDelegate::paintAvatar(QPainter &p, const QRect &rect, const QString &name, bool solid)
{
    LmAvatar::paint(p, QRectF(rect), name, solid);
}

int LmRowDelegate::ghostButtonWidth(const QString &label)
{
    // A label 60.3 wide gives 2 * 18 + 60.3 = 96.3, so 97.
    return qCeil(2 * LmMetrics::button.inset + QFontMetricsF(LmMetrics::button.text().font()).horizontalAdvance(label));
}

void LmRowDelegate::paintGhostButton(QPainter &p, const QRect &rect, const QString &label, bool hover,
                                     const LmPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so a 1 px line centred on this edge covers whole pixels
    // instead of blurring over two.
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    lmPaintButtonFace(p, r, palette.surface, palette.lineStrong,
                      hover ? withAlpha(palette.ink, LmMetrics::button.hoverVeil) : QColor());
    p.setFont(LmMetrics::button.text().font());
    p.setPen(palette.ink);
    p.drawText(r, Qt::AlignCenter, label);
    p.restore();
}

// --- LmRowList -------------------------------------------------------------------------------

LmRowList::LmRowList(LmRowDelegate *delegate, QWidget *parent)
    : QListView(parent)
    , m_delegate(delegate)
{
    // The list takes ownership of the delegate, which must not be null: fitHeight() asks it for
    // the row height.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a mouse button is held, and the painted button
    // would get no hover.
    setMouseTracking(true);
    lmSeeThrough(this);
    // The page around the list scrolls; the wheel belongs to it.
    setFocusPolicy(Qt::StrongFocus);
    fitHeight();
}

void LmRowList::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    const auto refit = [this] { fitHeight(); };
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(model, &QAbstractItemModel::layoutChanged, this, refit);
    fitHeight();
}

void LmRowList::setWide(bool wide)
{
    if (wide == m_delegate->isWide())
        return;
    // The delegate goes first: its row height may depend on the mode, and both the new layout and
    // the fit read it.
    m_delegate->setWide(wide);
    scheduleDelayedItemsLayout();
    fitHeight();
    viewport()->update();
}

int LmRowList::rowOfKey(const QString &key) const
{
    if (!model())
        return -1;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        // Either key finds the row; the first match wins.
        if (index.data(keyRole).toString() == key || index.data(buttonKeyRole).toString() == key)
            return row;
    }
    return -1;
}

QList<LmPaintedAction> LmRowList::paintedActions(int row) const
{
    const QRect rect = buttonRect(row);
    // A row out of range and a missing model end here too, so model() can be used below.
    if (rect.isEmpty())
        return {};
    const QModelIndex index = model()->index(row, 0);
    return {LmPaintedAction{index.data(buttonKeyRole).toString(), m_delegate->buttonText(index), rect}};
}

void LmRowList::pressPaintedAction(int row, const QString &)
{
    // A row has at most one button, so the key isn't needed; the signal is the one a click sends.
    Q_EMIT buttonClicked(row);
}

QRect LmRowList::buttonRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const QModelIndex index = model()->index(row, 0);
    const QRect r = visualRect(index);
    return m_delegate->buttonRect(r.adjusted(0, 1, 0, 0), index);
}

void LmRowList::fitHeight()
{
    const int rows = model() ? model()->rowCount() : 0;
    const int height = rows * m_delegate->rowHeight();
    // Both are compared, as the height may happen to be right without being fixed yet. The check
    // also ends the chain when fixing the height resizes the list and leads back here.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void LmRowList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Rows lay out from the top, whatever scrolled them before.
    verticalScrollBar()->setValue(0);
    // A narrow row's height may follow the width (text on one line or two).
    if (event->size().width() != event->oldSize().width()) {
        scheduleDelayedItemsLayout();
        fitHeight();
    }
}

void LmRowList::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool onButton = index.isValid() && buttonRect(index.row()).contains(event->position().toPoint());
    if (onButton != m_overButton) {
        // The painted button shows its hover.
        m_overButton = onButton;
        viewport()->setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
}

void LmRowList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && buttonRect(index.row()).contains(event->position().toPoint()))
        Q_EMIT buttonClicked(index.row());
}

void LmRowList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && current.isValid() && !buttonRect(current.row()).isEmpty()) {
        // Handled here and not passed on, so the base class doesn't act on the same key.
        Q_EMIT buttonClicked(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void LmRowList::wheelEvent(QWheelEvent *event)
{
    // The list never scrolls itself: the page around it does.
    event->ignore();
}

void LmRowList::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    // Colours are looked up while painting, so new ones show once the rows are painted again.
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

} // namespace lumora
