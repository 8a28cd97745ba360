// The works list at 1280 x 800 with a 50-row page (goal: under 8 ms CPU per page paint), the
// keystroke path of the search and the filter, and the kit's sample page in the same run for scale.
#include "kit_gallery.h"
#include "support/fake_works.h"

#include "core/theme/lm_theme.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumora;

namespace {

AuthUser owner()
{
    return AuthUser::fromJson(
        Json{{"id", 1}, {"name", "Selin"}, {"role", "owner"}, {"permissions", Json::array({"isler", "odeme"})}});
}

std::unique_ptr<WorksScreen> loadedScreen(std::shared_ptr<test::FakeWorksRepository> repo, int width)
{
    repo->answer = [](WorkFilter, int page, const QString &) { return test::pageOf(page, 1234); };
    auto screen = std::make_unique<WorksScreen>(repo, owner(), 0, nullptr, nullptr, nullptr);
    screen->resize(width, 800);
    screen->show();
    while (!screen->data())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return screen;
}

// One frame of the whole screen with a 50-row page (the rows below the window are not painted).
void BM_PaintWorksPage(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    auto screen = loadedScreen(std::make_shared<test::FakeWorksRepository>(), int(state.range(0)));
    QImage frame(int(state.range(0)), 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// All 50 rows painted by the delegate, as a scroll over the whole page would: on the results
// card's face, which is what a frame of the list paints first.
void BM_PaintFiftyRows(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    auto screen = loadedScreen(std::make_shared<test::FakeWorksRepository>(), int(state.range(0)));
    WorksListView *view = screen->listView();
    const int width = view->viewport()->width();
    QImage frame(width, view->heightForWidth(width), QImage::Format_ARGB32_Premultiplied);
    const LmPalette &pal = LmPalette::light();
    for (auto _ : state) {
        frame.fill(pal.surface);
        QPainter p(&frame);
        int y = 0;
        for (const WorkListItem &item : view->worksModel()->items()) {
            const int h = view->worksDelegate()->rowHeight(item, width);
            view->worksDelegate()->paintItem(p, QRect(0, y, width, h), item, pal, false);
            y += h;
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// Building a page: the answer arrives, the model and the layout take it, the frame is painted.
void BM_BuildWorksPage(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    auto repo = std::make_shared<test::FakeWorksRepository>();
    auto screen = loadedScreen(repo, 1280);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        screen->setReload(++n);
        while (screen->isLoading())
            QCoreApplication::processEvents();
        screen->render(&frame);
    }
}

// One keystroke in the search box (the debounced search itself is not waited for).
void BM_SearchKeystroke(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    auto screen = loadedScreen(std::make_shared<test::FakeWorksRepository>(), 1280);
    QLineEdit *search = screen->searchBox();
    int i = 0;
    for (auto _ : state) {
        QTest::keyClick(search, char('a' + (i++ % 26)));
        QCoreApplication::processEvents();
        if (search->text().size() > 30)
            search->clear();
    }
}

// A filter chip clicked: new request, answer, new page on screen.
void BM_FilterClick(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    auto screen = loadedScreen(std::make_shared<test::FakeWorksRepository>(), 1280);
    const QStringList chips{QStringLiteral("worksFilter-ready"), QStringLiteral("worksFilter-all")};
    int i = 0;
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QTest::mouseClick(screen->findChild<QWidget *>(chips[i++ % 2]), Qt::LeftButton);
        while (screen->isLoading())
            QCoreApplication::processEvents();
        screen->render(&frame);
    }
}

void BM_PaintKitSamplePage(benchmark::State &state)
{
    applyLmTheme(LmBrightness::light);
    std::unique_ptr<QWidget> page(gallery::samplePage());
    page->resize(1280, 800);
    page->show();
    QCoreApplication::processEvents();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(BM_PaintKitSamplePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWorksPage)->Arg(1280)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFiftyRows)->Arg(1280)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildWorksPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterClick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    initLmKit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
