#pragma once

// The customers table: a list view as high as all of its rows inside the scrolling page (it paints
// only the rows in sight), a delegate that paints each row, and the painted table head.

#include "core/widgets/lm_accessible.h"
#include "features/customers/domain/customer.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace lumora {

class CustomersModel;

// Where the parts of one row (or of the head) go.
struct CustomerRowGeometry
{
    QRect left; // avatar, name and the line under it (takes the free width)
    QRect phone; // wide only
    QRect works; // wide only
    QRect lastWork; // wide only
    QRect balance; // only with money; in the narrow form where the balance text ends
    QRect open; // the "Aç" button, wide only
    QRect remove; // the trash button, only with "silme"

    // `row`: the row below its rule. `balanceWidth`: the balance text's width (narrow form).
    static CustomerRowGeometry of(const QRect &row, bool wide, bool money, bool canDelete, int balanceWidth = 0);
};

class CustomersTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 64; // the 1-px rule above the row included

    CustomersTableDelegate(bool money, bool canDelete, QObject *parent = nullptr);
    void setWide(bool wide) { m_wide = wide; }
    bool isWide() const { return m_wide; }
    bool money() const { return m_money; }
    bool canDelete() const { return m_canDelete; }
    // Mouse position over the view's viewport, for the hover looks of the buttons.
    void setHoverPoint(QPoint point) { m_hover = point; }
    QPoint hoverPoint() const { return m_hover; }

    CustomerRowGeometry geometry(const QRect &row, const CustomerSummary &customer, const QWidget *view) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_money;
    bool m_canDelete;
    bool m_wide = true;
    QPoint m_hover{-1, -1};
};

// The head of the wide table: small bold muted titles on `surfaceAlt`, a rule below.
class CustomersTableHead : public QWidget
{
    Q_OBJECT
public:
    CustomersTableHead(bool money, bool canDelete, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_money;
    bool m_canDelete;
};

// Clicking a row (its "Aç" button included) opens it, the trash asks to delete it; Enter opens the
// current row and Delete asks to delete it. Rows and buttons are reachable through accessibility
// ("customer-" + id, "openCustomer-" + id, "deleteCustomer-" + id).
class CustomersTable : public QListView, public LmPaintedRows
{
    Q_OBJECT
public:
    CustomersTable(CustomersModel *model, bool money, bool canDelete, QWidget *parent = nullptr);

    CustomersModel *customers() const { return m_model; }
    CustomersTableDelegate *rowDelegate() const { return m_delegate; }
    void setWide(bool wide);
    bool isWide() const { return m_delegate->isWide(); }

    // In viewport coordinates, for tests and the keyboard: the row of a key ("customer-" + id),
    // or -1; its whole rectangle; its trash button (empty without "silme").
    int rowOfKey(const QString &key) const;
    QRect rowRect(int row) const;
    QRect deleteButtonRect(int row) const;

    QString paintedRowName(int row) const override;
    bool paintedRowPresses(int row) const override;
    void pressPaintedRow(int row) override;
    QList<LmPaintedAction> paintedActions(int row) const override;
    void pressPaintedAction(int row, const QString &key) override;

Q_SIGNALS:
    void openRequested(const lumora::CustomerSummary &customer);
    void deleteRequested(const lumora::CustomerSummary &customer);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void setHoverPoint(QPoint point);
    CustomersModel *m_model;
    CustomersTableDelegate *m_delegate;
    QModelIndex m_pressed;
};

} // namespace lumora
