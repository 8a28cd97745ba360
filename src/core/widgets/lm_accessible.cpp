/*
 * Answers Qt's accessibility queries for item views that paint their rows and for row widgets that
 * can be pressed. The factory near the end picks the interface from the object's class. A view's
 * interface makes those of its rows, rows and buttons reach each other through it, and one cache
 * there holds both kinds. Rows and buttons store a guarded view pointer and string keys, and look
 * the row up in the model again on each query, so they stay correct when rows move or vanish.
 * Presses are queued and repeat that lookup when they run.
 */
#include "core/widgets/lm_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace lumora {

namespace {

// The two classes are unrelated, so this cross-cast needs the object's runtime type and gives null
// when the view paints no rows. Callers use the result unchecked: the factory builds these
// interfaces just for views that pass the same cast, and a found row implies a live view.
LmPaintedRows *paintedRows(QAbstractItemView *view)
{
    return dynamic_cast<LmPaintedRows *>(view);
}

// Scans the top-level rows and returns the first match, so of two rows with the same key the later
// one is not reachable. A result of 0 or more also proves that the view and its model exist, which
// the callers rely on.
int rowOfKey(const QAbstractItemView *view, const QString &key)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    // A row without a key reads as an empty string, so an empty key would match it by accident.
    if (!model || key.isEmpty())
        return -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(lmKeyRole).toString() == key)
            return row;
    return -1;
}

// Moves a viewport rectangle to screen coordinates and keeps its size: with the viewport at (100,
// 50), a 80x24 rectangle at (10, 20) lands at (110, 70). An empty one stays empty instead of
// gaining a position.
QRect toGlobal(const QAbstractItemView *view, const QRect &local)
{
    if (!view || local.isEmpty())
        return {};
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// Hidden, or scrolled out of the page's sight.
bool offscreen(const QAbstractItemView *view, const QRect &local)
{
    // A rectangle partly in view still intersects and counts as on screen; an empty one counts as
    // offscreen.
    return !view->isVisible() || !view->viewport()->visibleRegion().intersects(local);
}

QWindow *windowOf(const QWidget *widget)
{
    // The handle belongs to the top-level widget, as a child widget usually has none, and is null
    // until the native window is created.
    return widget ? widget->window()->windowHandle() : nullptr;
}

// Runs `press` on the view's next turn of the event loop: a press that navigates may delete the
// view, and with it the interface that was asked to press.
template <typename Press> void pressLater(QAbstractItemView *view, Press press)
{
    // The view is the call's context, so Qt drops the queued press if the view is destroyed first.
    // It must not be null here; callers make sure by finding the row beforehand.
    QMetaObject::invokeMethod(view, std::move(press), Qt::QueuedConnection);
}

// Declared ahead because buttons and rows go through the view's interface, whose class is defined
// after them.
class ViewAccessible;

ViewAccessible *viewInterface(QAbstractItemView *view);

// A button painted on a row.
class ActionAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ActionAccessible(QAbstractItemView *view, QString rowKey, QString key)
        : m_view(view)
        , m_rowKey(std::move(rowKey))
        , m_key(std::move(key))
    {
    }

    // Looks the button up afresh by row key and button key. Nothing comes back when the view is
    // gone, the row has left the model or the row no longer paints that button.
    std::optional<LmPaintedAction> action() const
    {
        const int row = rowOfKey(m_view, m_rowKey);
        if (row < 0)
            return std::nullopt;
        for (const LmPaintedAction &a : paintedRows(m_view)->paintedActions(row))
            if (a.key == m_key)
                return a;
        return std::nullopt;
    }

    bool isValid() const override { return action().has_value(); }
    // There is no QObject behind a painted button, so Qt cannot look its interface up by object;
    // the view registers it by hand instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_view); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const auto a = action();
        if (!a)
            return {};
        if (t == QAccessible::Name)
            return a->name;
        if (t == QAccessible::Description)
            return a->key;
        return {};
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        const auto a = action();
        return a ? toGlobal(m_view, a->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto a = action();
        if (!a) {
            s.invalid = true;
            return s;
        }
        s.offscreen = offscreen(m_view, a->rect);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is a second base at its own address, and a plain
        // `this` turned into void * would point at the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The validity test also guarantees that the view is not null for the queued call.
        if (name != pressAction() || !isValid())
            return;
        // Captures copies, not `this`, because the interface may be deleted before the press runs.
        // The row number is looked up again then, as the model may have changed meanwhile.
        pressLater(m_view, [view = m_view, rowKey = m_rowKey, key = m_key] {
            const int row = rowOfKey(view, rowKey);
            if (row >= 0)
                paintedRows(view)->pressPaintedAction(row, key);
        });
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Turns null when the view is destroyed, after which each lookup fails and the interface reads
    // as invalid.
    QPointer<QAbstractItemView> m_view;
    QString m_rowKey;
    QString m_key;
};

// One painted row; its children are the buttons painted on it.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccessible(QAbstractItemView *view, QString key)
        : m_view(view)
        , m_key(std::move(key))
    {
    }

    const QString &key() const { return m_key; }
    int row() const { return rowOfKey(m_view, m_key); }
    QList<LmPaintedAction> actions() const
    {
        const int r = row();
        return r < 0 ? QList<LmPaintedAction>() : paintedRows(m_view)->paintedActions(r);
    }
    QRect localRect() const
    {
        const int r = row();
        return r < 0 ? QRect() : m_view->visualRect(m_view->model()->index(r, 0));
    }

    bool isValid() const override { return row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_view); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point is in screen coordinates, so each button is converted first. Where buttons
        // overlap, the earlier one in the list wins.
        for (const LmPaintedAction &a : actions())
            if (toGlobal(m_view, a.rect).contains(x, y))
                return childFor(a.key);
        return nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int index) const override
    {
        const QList<LmPaintedAction> all = actions();
        // The index picks a key and the key picks the interface, so a button keeps its interface
        // when another is painted before it.
        return index >= 0 && index < all.size() ? childFor(all.at(index).key) : nullptr;
    }
    int childCount() const override { return int(actions().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QList<LmPaintedAction> all = actions();
        // Comparing pointers works because the view's cache returns the same interface for the
        // same key while it is registered.
        for (int i = 0; i < all.size(); ++i)
            if (childFor(all.at(i).key) == child)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        const int r = row();
        if (r < 0)
            return {};
        if (t == QAccessible::Description)
            return m_key;
        if (t != QAccessible::Name)
            return {};
        if (QString name = paintedRows(m_view)->paintedRowName(r); !name.isEmpty())
            return name;
        const QModelIndex index = m_view->model()->index(r, 0);
        const QString text = index.data(Qt::AccessibleTextRole).toString();
        return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return toGlobal(m_view, localRect()); }
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int r = row();
        if (r < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // Rows take no keyboard focus themselves: the focused one is the current row of a view
        // that has the focus.
        s.focused = m_view->hasFocus() && m_view->currentIndex().row() == r;
        s.offscreen = offscreen(m_view, localRect());
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        // Press is offered only while a click on the row does something, so a tool can tell
        // passive rows apart.
        const int r = row();
        return r >= 0 && paintedRows(m_view)->paintedRowPresses(r) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // A vanished row or view yields no action names, so this test covers both before the view
        // is used.
        if (name != pressAction() || !actionNames().contains(name))
            return;
        pressLater(m_view, [view = m_view, key = m_key] {
            const int r = rowOfKey(view, key);
            // Asked again because the row may have gone, or stopped reacting to clicks, since the
            // press was queued.
            if (r >= 0 && paintedRows(view)->paintedRowPresses(r))
                paintedRows(view)->pressPaintedRow(r);
        });
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAccessibleInterface *childFor(const QString &actionKey) const;

    QPointer<QAbstractItemView> m_view;
    QString m_key;
};

// The view: a list of rows. Row and button interfaces are made on demand and kept, by key, until
// the view goes; one whose row has left the model reads as invalid.
class ViewAccessible : public QAccessibleWidget
{
public:
    explicit ViewAccessible(QAbstractItemView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    ~ViewAccessible() override
    {
        // Registering handed these interfaces to Qt, which would otherwise keep them after the
        // view's own interface is gone.
        for (QAccessible::Id id : std::as_const(m_made))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    QAccessibleInterface *rowInterface(const QString &key)
    {
        return made(key, [&] { return new RowAccessible(view(), key); });
    }
    QAccessibleInterface *actionInterface(const QString &rowKey, const QString &key)
    {
        // Joining the keys with a newline lets rows and buttons share one map: "customer-12" is
        // the row, and the same text, a newline and "deleteCustomer-12" its button. Keys must
        // therefore contain no newline themselves.
        return made(rowKey + QLatin1Char('\n') + key, [&] { return new ActionAccessible(view(), rowKey, key); });
    }

    // Counts rows without a key too, although child() returns null for them.
    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const QString key = view()->model()->index(index, 0).data(lmKeyRole).toString();
        // The const_cast is needed because a const query may have to add to the cache. A row
        // without a key gets no interface, since it could not be found again.
        return key.isEmpty() ? nullptr : const_cast<ViewAccessible *>(this)->rowInterface(key);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Matches by key, not by pointer. Buttons give -1, being children of a row and not of the
        // view.
        if (const auto *row = dynamic_cast<const RowAccessible *>(child))
            return rowOfKey(view(), row->key());
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // indexAt() expects viewport coordinates; a hit in any column leads to the whole row.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!view()->hasFocus() || !view()->currentIndex().isValid())
            return nullptr;
        return child(view()->currentIndex().row());
    }

private:
    template <typename Make> QAccessibleInterface *made(const QString &id, Make make)
    {
        // Ids are kept instead of pointers because Qt may have deleted an interface: its id then
        // yields null, and a new one is made and replaces the entry.
        if (const auto it = m_made.constFind(id); it != m_made.constEnd())
            if (QAccessibleInterface *kept = QAccessible::accessibleInterface(*it))
                return kept;
        QAccessibleInterface *iface = make();
        // Must happen once per interface; from here Qt manages its memory.
        m_made.insert(id, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    QHash<QString, QAccessible::Id> m_made;
};

ViewAccessible *viewInterface(QAbstractItemView *view)
{
    // Qt makes the view's interface on the first request and returns the same one later. The cast
    // gives null if it is of another kind.
    return view ? dynamic_cast<ViewAccessible *>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

QAccessibleInterface *ActionAccessible::parent() const
{
    ViewAccessible *v = viewInterface(m_view);
    return v ? v->rowInterface(m_rowKey) : nullptr;
}

QAccessibleInterface *RowAccessible::childFor(const QString &actionKey) const
{
    ViewAccessible *v = viewInterface(m_view);
    return v ? v->actionInterface(m_key, actionKey) : nullptr;
}

// A row built of widgets: a Row named by the row, its key the object name, pressable.
class PressableRowAccessible : public QAccessibleWidget
{
public:
    explicit PressableRowAccessible(QWidget *row)
        : QAccessibleWidget(row, QAccessible::Row)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The cast cannot fail for a fully built row, because the factory has already tested for
        // it.
        if (t == QAccessible::Name)
            return dynamic_cast<LmPressableRow *>(widget())->accessibleRowName();
        if (t == QAccessible::Description)
            return widget()->objectName();
        return QAccessibleWidget::text(t);
    }
    // Press comes first, ahead of the standard widget actions, which stay available and are passed
    // to the base class.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Queued because opening something may delete the row while its interface is still in use.
        QMetaObject::invokeMethod(
            widget(),
            [row = QPointer<QWidget>(widget())] {
                if (row)
                    dynamic_cast<LmPressableRow *>(row.data())->pressRow();
            },
            Qt::QueuedConnection);
    }
};

// Ignores the class name Qt passes and tests the object itself, so subclasses are covered. Null
// tells Qt to go on to its other factories. An item view that paints rows is matched before the
// pressable row test.
QAccessibleInterface *rowsFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(object); view && dynamic_cast<LmPaintedRows *>(object))
        return new ViewAccessible(view);
    if (auto *widget = qobject_cast<QWidget *>(object); widget && dynamic_cast<LmPressableRow *>(object))
        return new PressableRowAccessible(widget);
    return nullptr;
}

} // namespace

LmPaintedRows::LmPaintedRows()
{
    lmInstallAccessibleRows();
}

LmPaintedRows::~LmPaintedRows() = default;

QString LmPaintedRows::paintedRowName(int) const
{
    return {};
}

// With this default a row offers no press action, so pressPaintedRow() needs overriding only
// together with this method.
bool LmPaintedRows::paintedRowPresses(int) const
{
    return false;
}

void LmPaintedRows::pressPaintedRow(int) { }

// With no buttons listed the row has no children, and pressPaintedAction() is not called from
// here.
QList<LmPaintedAction> LmPaintedRows::paintedActions(int) const
{
    return {};
}

void LmPaintedRows::pressPaintedAction(int, const QString &) { }

LmPressableRow::LmPressableRow()
{
    // Runs for each row widget built, so it relies on repeated installs being harmless.
    lmInstallAccessibleRows();
}

LmPressableRow::~LmPressableRow() = default;

void lmInstallAccessibleRows()
{
    // Installing twice is harmless: Qt keeps one copy.
    QAccessible::installFactory(rowsFactory);
}

} // namespace lumora
