#pragma once

#include "features/customers/domain/customer.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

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

// The sample list and after it up to five customers with long Turkish names (ids from 10), some
// owing and with open works: a list longer than a screen.
inline CustomerList manySampleCustomers(int more)
{
    CustomerList list = sampleCustomers();
    const QStringList names{QStringLiteral("Şükrü Ilıcaklı"), QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu"),
                            QStringLiteral("Çağrı Öğüt"), QStringLiteral("Ömer Faruk Yıldırım"),
                            QStringLiteral("Işıl Demirtaş")};
    for (int i = 0; i < std::min(more, int(names.size())); ++i)
        list.items << sampleCustomer(10 + i, names[i], QStringLiteral("0539 87%1 54 3%1").arg(i),
                                     i % 2 ? 2450.5 * i : 0, i % 3, i + 1, 300 * i);
    return list;
}

// A registered customer with an e-mail, a measurement note and consent by SMS, and one work for
// each (status, paid) given, the n-th costing 1850 × n (at most four).
inline CustomerDetail sampleCustomerDetail(const std::vector<std::pair<WorkStatus, double>> &works)
{
    CustomerDetail d;
    d.id = 3;
    d.name = QStringLiteral("İsmail Ağaoğlu");
    d.phone = QStringLiteral("5321234567");
    d.email = QStringLiteral("ismail.agaoglu@ornek.com.tr");
    d.note = QStringLiteral("Omuz 46, kol 63 — dar kalıp sever, paçalar duble");
    d.consentMethod = ConsentMethod::sms;
    d.consentAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    d.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    const QStringList summaries{QStringLiteral("Takım elbise paça kısaltma, ceket bel daraltma ve yaka düzeltme"),
                                QStringLiteral("Gelinlik etek boyu, dantel onarımı"),
                                QStringLiteral("Pantolon fermuar değişimi"), QStringLiteral("Palto astar yenileme")};
    d.paidTotal = 0;
    for (int i = 0; i < std::min(int(works.size()), int(summaries.size())); ++i) {
        WorkListItem w;
        w.id = 100 + i;
        w.receiptNo = QStringLiteral("2611-%1").arg(17 + i, 4, 10, QLatin1Char('0'));
        w.summary = summaries[i];
        w.status = works[size_t(i)].first;
        w.createdAt = QDateTime(QDate(2026, 11, 3 + i), QTime(10, 0));
        w.total = 1850.0 * (i + 1);
        w.paid = works[size_t(i)].second;
        d.paidTotal += works[size_t(i)].second;
        d.works << w;
    }
    d.allWorkCount = d.works.size();
    return d;
}

} // namespace lumora::test
