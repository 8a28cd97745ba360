#pragma once

// Page frame and the responsive arrangements. Breakpoints are logical pixels of the width a
// component is given; arrangements follow their own width, so they adapt wherever they are put.

#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QTimer;

namespace lumora {

// The frame of a section's page: side margin 32 (16 below 600 wide), content column at most 1180
// wide at the top left, 8 above and 40 below, scrolling vertically. With a refresh action, pulling
// the page down past its top (mouse drag, wheel or trackpad) or F5 runs it and shows a refresh
// indicator until it completes.
class LmPage : public QWidget
{
    Q_OBJECT
public:
    explicit LmPage(QWidget *parent = nullptr);

    // Stack components from top to bottom.
    void addWidget(QWidget *widget);
    void addSpacing(int space);
    QVBoxLayout *contentLayout() const { return m_columnLayout; }
    QWidget *content() const { return m_column; }
    QScrollArea *scrollArea() const { return m_scroll; }

    void setRefreshAction(std::function<QCoro::Task<>()> action);
    bool hasRefreshAction() const { return static_cast<bool>(m_refresh); }
    bool isRefreshing() const { return m_refreshing; }
    // Runs the refresh action as a pull would (nothing without one, or while one runs).
    void refresh();

    int sideMargin() const { return m_margin; }
    int contentWidth() const { return m_contentWidth; }
    static int marginFor(int availableWidth);
    static int contentWidthFor(int availableWidth);

Q_SIGNALS:
    void contentWidthChanged(int width);
    void refreshFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Indicator;
    void relayout();
    void setPull(double pull);
    QCoro::Task<> runRefresh();

    QScrollArea *m_scroll;
    QWidget *m_canvas;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    Indicator *m_indicator;
    QTimer *m_wheelReset;
    std::function<QCoro::Task<>()> m_refresh;
    bool m_refreshing = false;
    bool m_relayouting = false;
    int m_margin = 0;
    int m_contentWidth = 0;
    double m_pull = 0;
    std::optional<QPoint> m_dragStart;
};

// Two panels side by side from 900 wide on, equal widths unless a screen gives the first its own
// share; else one above the other; 20 apart.
class LmTwoColumns : public QWidget
{
    Q_OBJECT
public:
    LmTwoColumns(QWidget *first, QWidget *second, QWidget *parent = nullptr);
    // Side by side from `sideBySideFrom` wide, the first taking `firstShare` of the width beside the gap.
    LmTwoColumns(QWidget *first, QWidget *second, int sideBySideFrom, double firstShare, QWidget *parent = nullptr);
    bool isSideBySide() const;
    static constexpr int breakpoint = 900;

private:
    int m_breakpoint = breakpoint;
};

// Where statistic cards change their rows: all in one row from `all` wide, 2 per row from `two`.
struct LmStatBreakpoints
{
    int all = 760;
    int two = 420;
};

// Statistic cards in rows: all in one row from 760 wide, 2 per row from 420, else 1 (or where the
// breakpoints given say); equal widths, 12 apart, each row as high as its tallest card; a short
// last row keeps the cell width.
class LmStatRow : public QWidget
{
    Q_OBJECT
public:
    explicit LmStatRow(std::vector<QWidget *> cards = {}, QWidget *parent = nullptr);
    LmStatRow(std::vector<QWidget *> cards, LmStatBreakpoints breakpoints, QWidget *parent = nullptr);
    void addCard(QWidget *card);
    static int perRowFor(int width, int cards, LmStatBreakpoints breakpoints = {});
};

// Scrolls the nearest scroll area around `widget` until the widget is in view (a notice that an
// action at the bottom of a long page or form put at its top). Once now and once more after the
// pending layout passes, as a widget just shown has its place only then.
void lmBringIntoView(QWidget *widget);

} // namespace lumora
