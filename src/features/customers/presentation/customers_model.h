#pragma once

#include "core/widgets/lm_accessible.h"
#include "features/customers/domain/customer_filter.h"

#include <QAbstractListModel>

namespace lumora {

// The loaded customers behind the list: all of them with their search keys, and the rows that the
// chip and the search let through. Filtering runs here, on the data, never on widgets.
class CustomersModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int keyRole = lmKeyRole; // "customer-" + id, for automation

    explicit CustomersModel(QObject *parent = nullptr);

    void setIndex(CustomerIndex index);
    const CustomerIndex &customerIndex() const { return m_index; }
    void setFilter(CustomerFilter filter);
    CustomerFilter filter() const { return m_filter; }
    void setQuery(const QString &typed);

    const CustomerSummary &customer(int row) const;
    int rowOfId(std::int64_t id) const; // -1 when it is not visible
    QList<CustomerSummary> visibleCustomers() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    // The view asks for every row's index on each new filter: no virtual row count behind it.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void refilter();
    CustomerIndex m_index;
    CustomerFilter m_filter = CustomerFilter::all;
    CustomerQuery m_query;
    QList<int> m_rows;
};

} // namespace lumora
