// Painting the composed sample page once at 1280 x 800, in the light and the dark theme. The CPU
// column is the whole process's CPU time, so that work Qt hands to its helper threads (large
// translucent fills) counts too (goal: at most 4 ms per frame).
#include "kit_gallery.h"

#include "core/theme/lm_theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void paintSamplePage(benchmark::State &state, lumora::LmBrightness brightness)
{
    lumora::applyLmTheme(brightness);
    std::unique_ptr<QWidget> page(lumora::gallery::samplePage());
    page->resize(1280, 800);
    page->show();
    QCoreApplication::processEvents();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_PaintSamplePageLight(benchmark::State &state)
{
    paintSamplePage(state, lumora::LmBrightness::light);
}
void BM_PaintSamplePageDark(benchmark::State &state)
{
    paintSamplePage(state, lumora::LmBrightness::dark);
}

BENCHMARK(BM_PaintSamplePageLight)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PaintSamplePageDark)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
