/*
 * Builds one fixed work and its payments, with the status, the paid amount and the payment list
 * chosen by the caller.
 */
#pragma once

// Works with realistic Turkish data for the work screens' tests and pictures.

#include "features/works/domain/work.h"

#include <QDateTime>

namespace lumora::test {

inline Payment samplePayment(std::int64_t id, double amount, PaymentMethod method, const QString &when)
{
    return Payment{id, amount, method, QDateTime::fromString(when, Qt::ISODate)};
}

// An in-progress work of 1.250,50 ₺ in three lines (one with a note) and a work note; nothing paid.
inline WorkDetail sampleDetail(WorkStatus status = WorkStatus::inProgress, std::optional<double> paid = std::nullopt,
                               QList<Payment> payments = {})
{
    WorkDetail w;
    w.id = 41;
    w.receiptNo = QStringLiteral("2612-0041");
    w.customerName = QStringLiteral("Gülşen Çağlayan Öztürk");
    w.customerPhone = QStringLiteral("05321234567");
    w.status = status;
    // Matches the lines below: 2 * 150 + 750.5 + 200 = 1250.5. Change both together.
    w.total = 1250.5;
    w.createdAt = QDateTime::fromString(QStringLiteral("2026-03-05T09:07:00"), Qt::ISODate);
    w.items = {WorkItem{QStringLiteral("Paça kısaltma"), 2, 150, std::nullopt},
               WorkItem{QStringLiteral("Ceket daraltma (yün, astarlı)"), 1, 750.5,
                        QStringLiteral("Omuzlar dokunulmayacak, kol boyu 1 cm kısalacak")},
               WorkItem{QStringLiteral("Fermuar değişimi"), 1, 200, std::nullopt}};
    w.shop.name = QStringLiteral("Usta Terzi Şişli");
    // paid is not computed from payments; a caller that passes both has to make them agree.
    w.paid = paid;
    w.payments = payments;
    w.note = QStringLiteral("Müşteri cuma öğleden sonra gelecek; ütülü teslim edilsin.");
    // Relative to the clock, unlike the other dates, so the work is due three days ahead whenever
    // the test runs.
    w.dueDate = QDateTime::currentDateTime().addDays(3);
    // A delivered work passes both conditions and gets both times, ready before delivered; other
    // statuses leave them unset.
    if (status == WorkStatus::ready || status == WorkStatus::delivered)
        w.readyAt = QDateTime::fromString(QStringLiteral("2026-03-07T16:45:00"), Qt::ISODate);
    if (status == WorkStatus::delivered)
        w.deliveredAt = QDateTime::fromString(QStringLiteral("2026-03-08T11:20:00"), Qt::ISODate);
    return w;
}

} // namespace lumora::test
