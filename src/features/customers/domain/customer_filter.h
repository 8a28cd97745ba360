#pragma once

#include "features/customers/domain/customer.h"

#include <QList>
#include <QString>

namespace lumora {

// The filter chips of the customers list, in their order.
enum class CustomerFilter { all, owes, open };

// What the search compares a customer with, made once per loaded list.
struct CustomerSearchKey
{
    QString text; // name + " " + telefon(phone), folded by the Turkish rule
    QString digits; // the digits of telefon(phone)

    static CustomerSearchKey of(const CustomerSummary &customer);
};

// The typed search text, prepared once per keystroke.
class CustomerQuery
{
public:
    explicit CustomerQuery(const QString &typed = {});

    bool isEmpty() const { return m_text.isEmpty(); }
    bool matches(const CustomerSearchKey &key) const;
    const QString &text() const { return m_text; }
    // Only for a text made of digits, blanks, brackets, "+" and "-": its digits, a leading "90"
    // dropped before a 5, so 0532…, +90 532…, 90532… and 532… find the same number.
    const QString &digits() const { return m_digits; }

private:
    QString m_text;
    QString m_digits;
};

bool passesFilter(CustomerFilter filter, const CustomerSummary &customer);

// A loaded list with its search keys and the figures over all of its customers. Building it costs
// a phone format per row, so a large list is built off the UI thread.
struct CustomerIndex
{
    CustomerList list;
    // The search keys of all rows end to end, each followed by a line break (which a typed search
    // never holds, so no match runs over two rows): one long text is scanned far faster than
    // 50 000 short ones. `…Starts` has the offset of each row's key and the total length last.
    QString texts;
    QList<int> textStarts;
    QString digits;
    QList<int> digitStarts;
    // How often each letter below U+0180 occurs in `texts` and `digits` (Latin and Turkish letters,
    // digits, signs): a search looks first for its rarest letter.
    QList<int> letterCounts;
    qsizetype withOpenWorks = 0; // customers with at least one open work
    double receivable = 0; // sum of the positive balances

    static CustomerIndex build(CustomerList list);
    qsizetype size() const { return list.items.size(); }
    // The search key of one row, as CustomerSearchKey::of made it.
    CustomerSearchKey key(qsizetype row) const;
    // Positions in `list.items` that the filter and the query let through, in list order.
    QList<int> visible(CustomerFilter filter, const CustomerQuery &query) const;
};

} // namespace lumora
