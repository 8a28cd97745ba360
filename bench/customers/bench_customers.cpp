// The customers list at 50 000 customers. Goals, read against the plain scan of the same run:
// - data to the first painted frame of the screen: < 300 ms;
// - one keystroke in the search (filter over all rows + repaint): < 16 ms, within one frame;
// - reading the answer (envelope + records) runs off the UI thread: the loop's longest stall
//   while it runs stays far below the parse itself.
#include "core/network/api_client.h"
#include "core/theme/lm_theme.h"
#include "features/customers/domain/customer_filter.h"
#include "features/customers/presentation/customers_model.h"
#include "features/customers/presentation/customers_screen.h"

#include "support/fake_auth.h"
#include "support/fake_customers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace lumora;

constexpr int kCustomers = 50000;

const QStringList &firstNames()
{
    static const QStringList n{QStringLiteral("Ayşe"),  QStringLiteral("Mehmet"), QStringLiteral("İsmail"),
                               QStringLiteral("Işıl"),  QStringLiteral("Gülşen"), QStringLiteral("Çağrı"),
                               QStringLiteral("Ömer"),  QStringLiteral("Zeynep"), QStringLiteral("Ilgın"),
                               QStringLiteral("Serkan")};
    return n;
}
const QStringList &lastNames()
{
    static const QStringList n{QStringLiteral("Yılmaz"),  QStringLiteral("Kaya"),  QStringLiteral("Öztürk"),
                               QStringLiteral("Çelik"),   QStringLiteral("Şahin"), QStringLiteral("Aydın"),
                               QStringLiteral("Ağaoğlu"), QStringLiteral("IŞIK"),  QStringLiteral("Doğan"),
                               QStringLiteral("Erdoğan"), QStringLiteral("Kılıç")};
    return n;
}

Json customersAnswer()
{
    Json items = Json::array();
    for (int i = 0; i < kCustomers; ++i) {
        Json row = Json::object();
        row["id"] = i + 1;
        row["name"] = (firstNames()[i % 10] + QLatin1Char(' ') + lastNames()[(i / 10) % 11]).toStdString();
        row["phone"] = QStringLiteral("05%1").arg(320000000 + i * 7, 9, 10, QLatin1Char('0')).toStdString();
        row["work_count"] = i % 9;
        row["open_works"] = i % 4 == 0 ? 1 : 0;
        row["balance"] = i % 5 == 0 ? 1250.5 : 0;
        row["last_work_at"] = "2026-11-03T10:00:00Z";
        row["all_work_count"] = i % 9;
        row["paid_total"] = 400;
        items.push_back(std::move(row));
    }
    return Json{{"success", true}, {"data", {{"items", items}, {"consent_required", false}}}, {"message", nullptr}};
}

const QByteArray &answerBytes()
{
    static const QByteArray bytes = json::dump(customersAnswer());
    return bytes;
}

const CustomerList &customers()
{
    static const CustomerList list = CustomerList::fromJson(ApiClient::unwrap(200, answerBytes()));
    return list;
}

// A plain scan of 50 000 short strings: the floor for any per-keystroke filter.
void BM_PlainScan50k(benchmark::State &state)
{
    QStringList names;
    for (const CustomerSummary &c : customers().items)
        names << c.name.toLower();
    const QString needle = QStringLiteral("ağa");
    for (auto _ : state) {
        int hits = 0;
        for (const QString &n : std::as_const(names))
            hits += n.contains(needle) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}

// The answer's envelope and records, as the worker reads them.
void BM_ReadAnswer50k(benchmark::State &state)
{
    for (auto _ : state) {
        CustomerList list = CustomerList::fromJson(ApiClient::unwrap(200, answerBytes()));
        benchmark::DoNotOptimize(list.items.size());
    }
}

// The same read through the off-thread path while the UI loop ticks every millisecond: reports the
// loop's longest stall (counter "ui_stall_ms") beside the wall time.
void BM_ReadAnswerOffThread50k(benchmark::State &state)
{
    double worstStall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double stall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        });
        tick.start();
        auto work = [] { return CustomerList::fromJson(ApiClient::unwrap(200, answerBytes())); };
        QCoro::Task<CustomerList> reading = runOffThread(work);
        const CustomerList list = QCoro::waitFor(std::move(reading));
        benchmark::DoNotOptimize(list.items.size());
        worstStall = std::max(worstStall, stall);
    }
    state.counters["ui_stall_ms"] = worstStall;
}

struct Screen
{
    test::FakeCustomersRepository repository;
    std::unique_ptr<CustomersScreen> screen;
    QImage frame{1280, 900, QImage::Format_ARGB32_Premultiplied};

    Screen()
    {
        repository.listAnswer = customers();
        screen = std::make_unique<CustomersScreen>(
            repository, test::makeUser("owner"), [](std::int64_t, std::optional<LmMessage>) {}, [] {}, 0);
        screen->resize(1280, 900);
        screen->show();
    }
    void waitForData()
    {
        while (!screen->hasData())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void paint() { static_cast<QWidget *>(screen.get())->render(&frame); }
};

// From the list in hand to the first painted frame: index built off the UI thread, model, layout, paint.
void BM_DataToFirstFrame50k(benchmark::State &state)
{
    customers();
    for (auto _ : state) {
        Screen s;
        s.waitForData();
        QCoreApplication::processEvents();
        s.paint();
        state.PauseTiming();
        s.screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// One keystroke: the search text grows or shrinks, the model filters all 50 000, the screen repaints.
void BM_KeystrokeFilterAndPaint50k(benchmark::State &state)
{
    Screen s;
    s.waitForData();
    QCoreApplication::processEvents();
    auto *search = s.screen->findChild<QLineEdit *>(QStringLiteral("customersSearch"));
    const QStringList typing{QStringLiteral("a"),    QStringLiteral("ağ"),
                             QStringLiteral("ağa"),  QStringLiteral("ağao"),
                             QStringLiteral("ağa"),  QStringLiteral("ağ"),
                             QStringLiteral("a"),    QString(),
                             QStringLiteral("0532"), QString()};
    int i = 0;
    for (auto _ : state) {
        search->setText(typing[i++ % typing.size()]);
        QCoreApplication::processEvents();
        s.paint();
    }
}

BENCHMARK(BM_PlainScan50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAnswer50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAnswerOffThread50k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataToFirstFrame50k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeFilterAndPaint50k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    lumora::initLmKit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
