// One receipt copy as PDF bytes (goal: under 10 ms once the fonts are loaded), beside the cost of
// a blank QPdfWriter page, which is the floor of any PDF the program makes.

#include "features/works/presentation/receipt_pdf.h"
#include "receipt/sample_receipt.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

using namespace lumora;

namespace {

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
    const WorkDetail work = WorkDetail::fromJson(test::sampleReceipt());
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
