#pragma once

// Long lists inside a scrolling page: a view as high as all its rows (the page scrolls, the view
// paints only the rows in sight) and a delegate that paints each row, with a 1-px `line` rule
// above every row. A row may carry one painted button; the view reports its clicks.

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_accessible.h"

#include <QListView>
#include <QStyledItemDelegate>

class QTextOption;

namespace lumora {

class LmRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit LmRowDelegate(QObject *parent = nullptr);

    // Wide rows lay their parts out in columns, narrow ones in lines.
    void setWide(bool wide) { m_wide = wide; }
    bool isWide() const { return m_wide; }
    // Height of one row, the rule above it included.
    virtual int rowHeight() const = 0;
    // The row's button inside `row` (the row's rectangle below its rule); empty when it has none.
    virtual QRect buttonRect(const QRect &row, const QModelIndex &index) const;
    // The label the button shows (read out by screen readers).
    virtual QString buttonText(const QModelIndex &index) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Text in `rect` with `style`, on at most `lines` lines; the last one ends in "…" when cut.
    // Vertically: `alignment` picks top, centre or bottom of the rect.
    static void drawText(QPainter &painter, const QRectF &rect, const QString &text, const LmTextStyle &style,
                         const QColor &color, int lines = 1, Qt::Alignment alignment = Qt::AlignVCenter);
    // The kit's small parts painted straight into a row, looking as the components do.
    static QSize pillSize(const QString &text);
    static void paintPill(QPainter &painter, const QRect &rect, const QString &text, LmTone tone,
                          const LmPalette &palette);
    static void paintAvatar(QPainter &painter, const QRect &rect, const QString &name, bool solid);
    static int ghostButtonWidth(const QString &label);
    static void paintGhostButton(QPainter &painter, const QRect &rect, const QString &label, bool hover,
                                 const LmPalette &palette);

protected:
    // Paints the row's content; `rect` is the row below its rule, `view` the list.
    virtual void paintRow(QPainter &painter, const QRect &rect, const QModelIndex &index,
                          const QWidget *view) const = 0;

private:
    bool m_wide = true;
};

class LmRowList : public QListView, public LmPaintedRows
{
    Q_OBJECT
public:
    // The roles whose texts name a row and its button for automation ("user-" + id, "editUser-" + id).
    static constexpr int keyRole = lmKeyRole;
    static constexpr int buttonKeyRole = lmKeyRole + 1;

    explicit LmRowList(LmRowDelegate *delegate, QWidget *parent = nullptr);

    LmRowDelegate *rowDelegate() const { return m_delegate; }
    void setWide(bool wide);
    bool isWide() const { return m_delegate->isWide(); }
    // The row with that automation key (its own or its button's), or -1.
    int rowOfKey(const QString &key) const;
    // The row's button in viewport coordinates; empty when it has none.
    QRect buttonRect(int row) const;
    // Re-fits the height to the rows (called on every change of the model).
    void fitHeight();
    void setModel(QAbstractItemModel *model) override;

    QList<LmPaintedAction> paintedActions(int row) const override;
    void pressPaintedAction(int row, const QString &key) override;

Q_SIGNALS:
    void buttonClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    LmRowDelegate *m_delegate;
    bool m_overButton = false;
};

} // namespace lumora
