/*
 * Presents the loaded customers to a Qt view through a list of positions in the index, so
 * filtering swaps positions and leaves the customers where they are. A new index, filter or query
 * recomputes that list, and row lookups go through it. The list is replaced inside a model reset,
 * which makes the view drop its old indexes.
 */
#include "features/customers/presentation/customers_model.h"

namespace lumora {

CustomersModel::CustomersModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void CustomersModel::setIndex(CustomerIndex index)
{
    beginResetModel();
    // Both change within one reset: positions only make sense for the list they were computed
    // from, and equal positions may now mean other customers.
    m_index = std::move(index);
    m_rows = m_index.visible(m_filter, m_query);
    endResetModel();
}

void CustomersModel::setFilter(CustomerFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void CustomersModel::setQuery(const QString &typed)
{
    CustomerQuery query(typed);
    if (query.text() == m_query.text())
        return;
    m_query = std::move(query);
    refilter();
}

void CustomersModel::refilter()
{
    QList<int> rows = m_index.visible(m_filter, m_query);
    // Without a reset the view keeps its current row and selection.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const CustomerSummary &CustomersModel::customer(int row) const
{
    // With m_rows {0, 4}, row 1 is item 4. The row is not checked, so it must lie within
    // rowCount().
    return m_index.list.items[m_rows[row]];
}

int CustomersModel::rowOfId(std::int64_t id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (customer(row).id == id)
            return row;
    }
    return -1;
}

QList<CustomerSummary> CustomersModel::visibleCustomers() const
{
    QList<CustomerSummary> out;
    out.reserve(m_rows.size());
    for (int i : m_rows)
        out.append(m_index.list.items[i]);
    return out;
}

int CustomersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QModelIndex CustomersModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || row >= m_rows.size() || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

QVariant CustomersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CustomerSummary &c = customer(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.name;
    case keyRole:
        return QStringLiteral("customer-%1").arg(c.id);
    default:
        return {};
    }
}

} // namespace lumora
