#pragma once

#include "features/dashboard/domain/dashboard_summary.h"

#include <QList>
#include <QWidget>

namespace lumora {

// The collections of the last months as a row of bars, one per month, the last one the current
// month. A click, the pointer resting on a bar or the keyboard focus (Tab, then the arrow keys)
// shows that month's amount and number of payments.
class DashboardChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 240;
    static constexpr double minFraction = 0.008; // an empty month still shows a thin line

    explicit DashboardChart(QList<MonthTotal> months = {}, QWidget *parent = nullptr);
    ~DashboardChart() override;

    void setMonths(QList<MonthTotal> months);
    const QList<MonthTotal> &months() const { return m_months; }

    // The largest total, at least 1.
    double scale() const;
    // Height of bar i as a part of the bar area, clamped to minFraction..1.
    double fraction(int i) const;
    // Where bar i is drawn, and its month label.
    QRectF barRect(int i) const;
    QRectF labelRect(int i) const;
    // The two lines shown for bar i: the amount and the number of payments.
    QString tipText(int i) const;
    // The bar the keyboard is on (the current month until another is chosen).
    int focusedBar() const { return m_focused; }
    int barAt(const QPoint &pos) const;
    // The tip on screen now, empty while none is shown.
    QString shownTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF slotRect(int i) const;
    void showTip(int i);
    void setFocusedBar(int i);

    class Tip;
    QList<MonthTotal> m_months;
    int m_focused = -1;
    int m_tipBar = -1;
    bool m_keyboard = false; // the focus came by keyboard: ring and tip follow it
    Tip *m_tip;
};

} // namespace lumora
