#pragma once

#include "features/works/data/works_repository.h"

#include <QList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace lumora {

class LmButton;
class LmLabel;
class NewWorkItemRow;

// The line items of a new work: preset chips, one editable row per item (name, quantity, unit
// price, amount), "Kalem ekle" and the running total with what is left after the advance.
class NewWorkItemsEditor : public QWidget
{
    Q_OBJECT
public:
    // Below this width of its own the rows go onto two lines.
    static constexpr int compactRowsWidth = 560;
    static const QStringList &presets();

    explicit NewWorkItemsEditor(QWidget *parent = nullptr);

    double total() const;
    // Recomputes "Kalan" for this advance.
    void setAdvance(double advance);
    // The named items, quantities below one counted as one.
    QList<NewWorkItem> items() const;
    int rowCount() const { return int(m_rows.size()); }
    bool hasUnsavedInput() const;
    void setCompact(bool compact);
    // The first row's name (where an empty list is pointed out).
    QWidget *firstField() const;
    // In tab order: the chips, each row's fields, "Kalem ekle".
    std::vector<QWidget *> tabChain() const;

Q_SIGNALS:
    // Rows came or went; the form links its tab order anew.
    void rowsChanged();

private:
    friend class NewWorkItemRow;
    void changed();
    void addRow(bool focus = true);
    void removeRow(NewWorkItemRow *row);
    void priceEntered(NewWorkItemRow *row);
    void quick(const QString &name);
    void renumberRows();

    double m_advance = 0;
    bool m_compact = false;
    QWidget *m_quickChips;
    QWidget *m_rowsHeader;
    QVBoxLayout *m_rowsLayout;
    std::vector<NewWorkItemRow *> m_rows;
    LmButton *m_addItem;
    LmLabel *m_totalValue;
    LmLabel *m_restValue;
};

} // namespace lumora
