#pragma once

// Rows that are painted, not built of widgets, are invisible to screen readers and to automation.
// Views that paint them describe them here, and the kit turns that into Qt's accessibility tree:
//
//   the view (List) ── one Row per row ── one Button per button painted on the row
//
// Every node is named by what it shows (the row's text, the button's label or tooltip) and carries
// its element key ("customer-12", "deleteCustomer-12") as its QAccessible::Description text, which
// the platforms pass on as the accessible description: tools find a node by key there. Pressing a
// node (the "press" action) does what a click on it does, one turn of the event loop later.

#include <QList>
#include <QRect>
#include <QString>
#include <QtCore/qnamespace.h>

namespace lumora {

// The model role whose text is a row's element key.
inline constexpr int lmKeyRole = Qt::UserRole + 100;

// A button painted on a row.
struct LmPaintedAction
{
    QString key; // element key
    QString name; // its label, or the tooltip of an icon button
    QRect rect; // in the viewport's coordinates
};

// Implemented by a QAbstractItemView whose delegate paints the rows. Rows are found by their key
// (the model's `lmKeyRole`).
class LmPaintedRows
{
public:
    LmPaintedRows();
    virtual ~LmPaintedRows();

    // What the row is read as; empty: the model's Qt::AccessibleTextRole, else its display text.
    virtual QString paintedRowName(int row) const;
    // Whether a click on the row itself does something, and doing it.
    virtual bool paintedRowPresses(int row) const;
    virtual void pressPaintedRow(int row);
    // The buttons painted on the row, and pressing one of them (by its key).
    virtual QList<LmPaintedAction> paintedActions(int row) const;
    virtual void pressPaintedAction(int row, const QString &key);
};

// Implemented by a row built of widgets that opens something on a click (the row's key is its
// object name): it is read as one Row with its own name, and can be pressed.
class LmPressableRow
{
public:
    LmPressableRow();
    virtual ~LmPressableRow();

    virtual QString accessibleRowName() const = 0;
    virtual void pressRow() = 0;
};

// Makes Qt ask the kit for the interfaces of the classes above; done by their constructors.
void lmInstallAccessibleRows();

} // namespace lumora
