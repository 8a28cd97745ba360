#include "features/customers/domain/customer_filter.h"

#include "core/format/format.h"
#include "core/format/text_fold.h"

namespace lumora {

namespace {

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

bool isPhoneLike(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.isSpace() || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c == QLatin1Char('+') || c == QLatin1Char('-');
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

CustomerSearchKey CustomerSearchKey::of(const CustomerSummary &customer)
{
    const QString phone = telefon(customer.phone);
    return CustomerSearchKey{foldTurkish(customer.name + QLatin1Char(' ') + phone), digitsOf(phone)};
}

CustomerQuery::CustomerQuery(const QString &typed)
    : m_text(foldTurkish(typed.trimmed()))
{
    if (isPhoneLike(m_text)) {
        m_digits = digitsOf(m_text);
        if (m_digits.startsWith(QLatin1String("905")))
            m_digits.remove(0, 2);
    }
}

bool CustomerQuery::matches(const CustomerSearchKey &key) const
{
    if (m_text.isEmpty() || key.text.contains(m_text))
        return true;
    return !m_digits.isEmpty() && key.digits.contains(m_digits);
}

bool passesFilter(CustomerFilter filter, const CustomerSummary &customer)
{
    switch (filter) {
    case CustomerFilter::all:
        return true;
    case CustomerFilter::owes:
        return customer.balance > 0.004;
    case CustomerFilter::open:
        return customer.openWorks >= 1;
    }
    return true;
}

CustomerIndex CustomerIndex::build(CustomerList list)
{
    CustomerIndex index;
    index.keys.reserve(list.items.size());
    for (const CustomerSummary &c : std::as_const(list.items)) {
        index.keys.append(CustomerSearchKey::of(c));
        if (c.openWorks > 0)
            ++index.withOpenWorks;
        if (c.balance > 0)
            index.receivable += c.balance;
    }
    index.list = std::move(list);
    return index;
}

QList<int> CustomerIndex::visible(CustomerFilter filter, const CustomerQuery &query) const
{
    QList<int> rows;
    const qsizetype n = list.items.size();
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (passesFilter(filter, list.items[i]) && query.matches(keys[i]))
            rows.append(int(i));
    }
    return rows;
}

} // namespace lumora
