#pragma once

#include "core/widgets/lm_accessible.h"
#include "features/works/domain/work.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFont>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace lumora {

class LmTextCache;

struct LmPalette;

// The works of one page, in the server's order.
class WorksModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = lmKeyRole }; // "work-" + id, the row's element key

    explicit WorksModel(QObject *parent = nullptr);

    void setItems(QList<WorkListItem> items);
    const QList<WorkListItem> &items() const { return m_items; }
    const WorkListItem &item(int row) const { return m_items.at(row); }
    // The row of a work, or -1.
    int rowOf(std::int64_t id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WorkListItem> m_items;
};

// Where the cells of a table row (and the titles of its header) go, for a row `width` wide.
struct WorkColumns
{
    static constexpr double sidePadding = 20;
    static constexpr double gap = 12;

    QRectF receipt, customer, summary, due, total, status, payment; // x and width only
    bool money = false;

    static WorkColumns forWidth(double width, bool money);
};

// The overdue text of a work ("3 gün gecikti"), empty when it is not overdue at `now`.
QString overdueText(const WorkListItem &item, const QDateTime &now);

// Paints one work as a table row (wide) or a card (narrow); money only when told.
class WorksDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit WorksDelegate(QObject *parent = nullptr);

    void setTableMode(bool table) { m_table = table; }
    bool tableMode() const { return m_table; }
    void setMoney(bool money) { m_money = money; }
    bool money() const { return m_money; }
    // The clock of the overdue texts (tests set it).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The row as a screen reader reads it: what it shows, money only when told.
    QString spokenText(const WorkListItem &item) const;
    // Height of a row for an item at a width.
    int rowHeight(const WorkListItem &item, int width) const;
    void paintItem(QPainter &painter, const QRect &rect, const WorkListItem &item, const LmPalette &palette,
                   bool hovered) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int tableRowHeight = 72;

private:
    struct CardGeometry;
    CardGeometry cardGeometry(const WorkListItem &item, int width) const;
    void paintTableRow(QPainter &p, const QRect &rect, const WorkListItem &item, const LmPalette &pal) const;
    void paintCard(QPainter &p, const QRect &rect, const WorkListItem &item, const LmPalette &pal) const;
    void paintCustomer(QPainter &p, const QRectF &rect, const WorkListItem &item, const LmPalette &pal) const;

    bool m_table = true;
    bool m_money = false;
    std::function<QDateTime()> m_now;
    // Shared per font: the rows draw the same texts frame after frame.
    const LmTextCache &m_bold14, &m_regular14, &m_muted12, &m_small12Bold, &m_figures14;
};

// The rows of the works list. It never scrolls by itself: it is as tall as its rows, inside the
// page's scrolling. Enter opens the current row; a click opens the clicked one (and so does
// pressing the row through accessibility).
class WorksListView : public QListView, public LmPaintedRows
{
    Q_OBJECT
public:
    explicit WorksListView(QWidget *parent = nullptr);

    WorksDelegate *worksDelegate() const { return m_delegate; }
    WorksModel *worksModel() const { return m_model; }
    // The rectangle of the row with that element key ("work-12"), in viewport coordinates.
    QRect rowRect(const QString &key) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    QString paintedRowName(int row) const override;
    bool paintedRowPresses(int) const override { return true; }
    void pressPaintedRow(int row) override;

Q_SIGNALS:
    void openRequested(const WorkListItem &item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WorksModel *m_model;
    WorksDelegate *m_delegate;
};

// The title line of the table.
class WorksTableHeader : public QWidget
{
    Q_OBJECT
public:
    explicit WorksTableHeader(bool money, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {600, 40}; }
    QSize minimumSizeHint() const override { return {0, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_money;
};

} // namespace lumora
