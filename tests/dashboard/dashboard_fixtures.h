/*
 * Stands in for the dashboard's server: the fake repository replays JSON that a test sets on its
 * public fields, and the free functions build that JSON. The bodies go through the same fromJson
 * parsers the page's data uses, so a test scripts raw answers rather than parsed structs. Dates
 * are computed from today, which keeps texts such as "two days late" true whenever the tests run.
 * A test sets the fields before the request starts, because each request copies them on entry.
 * With hold set, fetches park on a shared gate until release() opens it.
 */
#pragma once

// A scripted dashboard repository and a realistic shop summary for the page's tests.

#include "core/json/json.h"
#include "core/network/api_exception.h"
#include "features/dashboard/data/dashboard_repository.h"

#include "support/fake_auth.h"
#include "support/gate.h"

#include <QDate>

#include <exception>

namespace lumora::test {

// Answers every fetch with `answer` (or throws `error`) as they were when the fetch started; with
// `hold` set, answers wait until release().
class FakeDashboardRepository : public DashboardRepository
{
public:
    Json answer = Json::object();
    std::exception_ptr error;
    bool hold = false;
    int calls = 0;

    // The fetches waiting so far answer; later ones wait for the next release().
    void release() { std::exchange(m_gate, std::make_shared<Gate>())->open(); }

    // Our server's extension; without `waitingAnswer` the repository answers like a server that
    // only speaks the vendor's API.
    std::optional<Json> waitingAnswer;
    // Wins over waitingAnswer: when both are set, the request throws and the answer is not looked
    // at.
    std::exception_ptr waitingError;
    QList<int> waitingDays; // the days asked for, one per request
    Json remindAnswer = Json{{"notice", {{"text", "Hatırlatma SMS’i gönderildi."}, {"tone", "info"}}}};
    std::exception_ptr remindError;
    QList<std::int64_t> reminded;

    QCoro::Task<std::optional<WaitingWorks>> waiting(int days) override
    {
        // Recorded before the failure check, so a request that ends in an exception still appears
        // in the list.
        waitingDays << days;
        const std::optional<Json> body = waitingAnswer;
        const std::exception_ptr failure = waitingError;
        if (failure)
            std::rethrow_exception(failure);
        if (!body)
            co_return std::nullopt;
        co_return WaitingWorks::fromJson(*body);
    }

    QCoro::Task<LmMessage> remind(std::int64_t workId) override
    {
        reminded << workId;
        const Json body = remindAnswer;
        const std::exception_ptr failure = remindError;
        if (failure)
            std::rethrow_exception(failure);
        co_return LmMessage::noticeOr(body, QStringLiteral("Gönderildi."));
    }

    QCoro::Task<DashboardSummary> fetch() override
    {
        // Counted before the wait at the gate, so a test can see that a held fetch has started.
        ++calls;
        const Json body = answer;
        const std::exception_ptr failure = error;
        if (hold) {
            // The local pointer keeps this gate alive while the coroutine is suspended on it:
            // release() puts a new gate in m_gate, and the member then no longer owns the old one.
            const std::shared_ptr<Gate> gate = m_gate;
            co_await *gate;
        }
        // Checked after the wait, so a scripted failure is held back by the gate just like an
        // answer.
        if (failure)
            std::rethrow_exception(failure);
        co_return DashboardSummary::fromJson(body);
    }

private:
    // Replaced before the old gate opens, so a fetch started by a coroutine that resumes there
    // waits on the new gate rather than slipping through the open one.
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// Counts from the local date; negative values give past days, so -2 is the day before yesterday.
inline QString isoDay(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

inline Json workJson(std::int64_t id, const char *receipt, const char *customer, double total, double paid,
                     std::optional<int> dueInDays, std::optional<int> readyDaysAgo = std::nullopt)
{
    Json w{{"id", id}, {"receipt_no", receipt}, {"customer_name", customer}, {"total", total}, {"paid", paid}};
    // A missing day becomes an explicit JSON null, with the key still present. Both branches are
    // wrapped in Json because the conditional operator needs one common type.
    w["due_date"] = dueInDays ? Json(isoDay(*dueInDays).toStdString()) : Json(nullptr);
    w["ready_at"] = readyDaysAgo ? Json((isoDay(-*readyDaysAgo) + QStringLiteral("T10:30:00+03:00")).toStdString())
                                 : Json(nullptr);
    return w;
}

// Twelve months ending with the current one.
inline Json chartJson(const QList<double> &totals)
{
    Json chart = Json::array();
    // Twelve totals start eleven months back, so the last one falls on the current month.
    // addMonths shortens a day the target month lacks, which leaves the month itself right.
    const QDate first = QDate::currentDate().addMonths(-(int(totals.size()) - 1));
    for (int i = 0; i < totals.size(); ++i) {
        const QDate m = first.addMonths(i);
        // The count is made up from the total: 12500.75 / 850 is cut to 14, plus 1 gives 15, while
        // a total of 0 gives a count of 0.
        chart.push_back(Json{{"month", m.toString(QStringLiteral("yyyy-MM")).toStdString()},
                             {"total", totals[i]},
                             {"count", int(totals[i] / 850) + (totals[i] > 0 ? 1 : 0)}});
    }
    return chart;
}

// A null chart selects the twelve built-in months. An empty array is not null and is passed on as
// it is.
inline Json moneyJson(double monthCollected = 48250.5, double lastMonth = 42900, const Json &chart = Json())
{
    return Json{{"month_collected", monthCollected},
                {"last_month_same_period", lastMonth},
                {"receivable_total", 1234567.89},
                {"receivable_count", 17},
                {"chart",
                 chart.is_null()
                     ? chartJson({31200, 28750, 35400, 41980, 39500, 44100, 52300, 47600, 38900, 45250, 50120, 48250.5})
                     : chart}};
}

// A busy shop: works due today and late, ready works, long Turkish names.
inline Json shopJson(bool withMoney = true)
{
    // Work 41 has 1450 left to pay and 42 is fully paid, so both kinds of payment pill occur. The
    // counts below are fixed numbers, so editing these lists does not change them.
    Json ready = Json::array({workJson(41, "2025-0412", "Gülşen Çağlayan Öztürk", 2450, 1000, 0, 3),
                              workJson(42, "2025-0415", "İsmail Ağaoğlu", 780, 780, -1, 1),
                              workJson(43, "2025-0419", "Şükrü Işıkçı", 15600, 5000, 2, 0)});
    Json upcoming = Json::array({workJson(51, "2025-0398", "Özlem Güneş Karaağaç", 3200, 500, -2),
                                 workJson(52, "2025-0421", "Çağrı Yücel", 1850, 0, 0),
                                 workJson(53, "2025-0423", "Ebru Şahin", 960.5, 200, 3),
                                 workJson(54, "2025-0424", "Mehmet Ali Kırımlı", 12750, 2000, std::nullopt)});
    Json body{{"counts", {{"in_progress", 23}, {"ready", 3}, {"due_today", 2}, {"overdue", 1}}},
              {"ready_works", ready},
              {"upcoming_works", upcoming}};
    // Without money the key is absent altogether, not null.
    if (withMoney)
        body["money"] = moneyJson();
    return body;
}

// Works ready for days, as our server's "works/waiting" lists them; the first one reminded today
// when `remindedFirst`.
inline Json waitingJson(int days = 7, bool remindedFirst = false)
{
    struct Row
    {
        std::int64_t id;
        const char *receipt;
        const char *name;
        int days;
    };
    const Row rows[] = {{41, "2025-0412", "Gülşen Çağlayan Öztürk", 23},
                        {44, "2025-0388", "İsmail Ağaoğlu", 12},
                        {45, "2025-0391", "Şükrü Işıkçı Karaçalı", 9}};
    Json items = Json::array();
    for (const Row &r : rows) {
        // A row exactly at the limit stays: with days = 12 the rows of 23 and 12 days are listed
        // and the one of 9 is not.
        if (r.days < days)
            continue;
        // The list is empty only until the first row that passes the filter is added, so at most
        // one item is marked.
        const bool reminded = remindedFirst && items.empty();
        items.push_back(
            Json{{"id", r.id},
                 {"receipt_no", r.receipt},
                 {"customer_name", r.name},
                 {"customer_phone", "0532 111 22 33"},
                 {"ready_at", (isoDay(-r.days) + QStringLiteral("T10:30:00+03:00")).toStdString()},
                 {"days", r.days},
                 {"reminded_at",
                  reminded ? Json((isoDay(0) + QStringLiteral("T09:15:00+03:00")).toStdString()) : Json(nullptr)},
                 {"reminded_today", reminded}});
    }
    // For limits up to 9 the total exceeds the listed items by 5: the default of 7 lists three and
    // reports 8. A limit of 10 lists two and reports 2.
    return Json{{"days", days}, {"total", items.size() + (days <= 9 ? 5 : 0)}, {"items", items}};
}

} // namespace lumora::test
