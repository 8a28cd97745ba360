#pragma once

#include "features/customers/domain/customer.h"

namespace lumora::test {

inline CustomerSummary sampleCustomer(std::int64_t id, const QString &name, const QString &phone, double balance = 0,
                                      std::int64_t openWorks = 0, std::int64_t works = 0, double paid = 0)
{
    CustomerSummary c;
    c.id = id;
    c.name = name;
    c.phone = phone;
    c.balance = balance;
    c.openWorks = openWorks;
    c.workCount = works;
    c.allWorkCount = works;
    c.paidTotal = paid;
    c.lastWorkAt = works ? std::optional<QDateTime>(QDateTime(QDate(2026, 11, 3), QTime(14, 20))) : std::nullopt;
    return c;
}

// A shop's list with long Turkish names, debts and open works.
inline CustomerList sampleCustomers()
{
    CustomerList list;
    list.items = {
        sampleCustomer(1, QStringLiteral("IŞIK Yılmaz"), QStringLiteral("+90 532 123 45 67"), 1250, 1, 3, 1250),
        sampleCustomer(2, QStringLiteral("Gülşen Çağlayan-Öztürkmen"), QStringLiteral("05441112233"), 0, 0, 1, 400),
        sampleCustomer(3, QStringLiteral("İsmail Ağaoğlu"), QStringLiteral("0212 555 12 34"), 18450.75, 2, 7, 9000),
        sampleCustomer(4, QStringLiteral("ılgın Su"), QStringLiteral("5051234567")),
    };
    return list;
}

} // namespace lumora::test
