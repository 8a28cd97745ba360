// One receipt copy as PDF bytes (goal: under 10 ms once the fonts are loaded), beside the cost of
// a blank QPdfWriter page, which is the floor of any PDF the program makes.

#include "features/works/presentation/receipt_pdf.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

WorkDetail sampleWork()
{
    return WorkDetail::fromJson(Json::parse(R"({
        "id": 41, "receipt_no": "2612-0001", "customer_name": "Ayşe Yılmaz", "status": 0,
        "total": 1250.5, "paid": 500, "created_at": "2026-03-05T09:07:00", "due_date": "2026-03-08",
        "items": [
            {"id": 1, "name": "Paça kısaltma", "qty": 2, "price": 150},
            {"id": 2, "name": "Ceket daraltma", "qty": 1, "price": 950.5, "note": "Omuzlar dokunulmayacak"}
        ],
        "note": "Cuma öğleden sonra gelecek",
        "shop": {"name": "Usta Terzi", "address": "Bağdat Cad. No: 12 Kadıköy", "phone": "0216 555 11 22",
                 "hours": "Hafta içi 09:00–19:00"}
    })"));
}

void blankPdfPage(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            QPainter painter(&writer);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(blankPdfPage)->Unit(benchmark::kMillisecond);

void receiptCopy(benchmark::State &state)
{
    ReceiptPdf::loadFonts();
    const WorkDetail work = sampleWork();
    const QString label = ReceiptPdf::copyLabels().first();
    for (auto _ : state) {
        QByteArray bytes = ReceiptPdf::build(work, label, ReceiptPdf::format());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(receiptCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
