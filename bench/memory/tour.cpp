// lumora's own composition (appMain) shown on the display it is given, signed in from the stored
// session, taken through every section of the sidebar, a new work and a work's detail; then prints
// its resident memory ("resident <MB>"). Started by bench_memory. With LUMORA_TOUR_SMAPS set it
// also lists the resident memory of each mapping (libraries, heap) on stderr.
#include "../common/resident.h"
#include "app.h"
#include "features/shell/panel_shell.h"
#include "main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTest>

#include <cstdio>

#include <malloc.h>

namespace {

// Resident kB of each mapping (libraries by path, "[heap]", "[anon]" …) from /proc/self/smaps.
QMap<QByteArray, qint64> residentByMapping()
{
    QMap<QByteArray, qint64> byName;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return byName;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (!parts.isEmpty() && parts[0].contains('-') && !parts[0].endsWith(':'))
            name = parts.size() >= 6 ? parts[5] : QByteArray("[anon]");
        else if (line.startsWith("Rss:"))
            byName[name] += parts.value(1).toLongLong();
    }
    return byName;
}

// With LUMORA_TOUR_SMAPS set: what grew by more than 100 kB since the last step.
void reportGrowth(QMap<QByteArray, qint64> &last)
{
    if (!qEnvironmentVariableIsSet("LUMORA_TOUR_SMAPS"))
        return;
    const QMap<QByteArray, qint64> now = residentByMapping();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const qint64 grown = it.value() - last.value(it.key());
        if (grown > 100)
            std::fprintf(stderr, "  +%lld kB %s\n", grown, it.key().constData());
    }
    last = now;
}

int fail(const char *what)
{
    std::fprintf(stderr, "tour: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    const int settleMs = argc > 1 ? QByteArray(argv[1]).toInt() : 1500;

    QWidget *root = lumora::appMain(nullptr);
    auto *lumoraApp = qobject_cast<lumora::LumoraApp *>(root);
    if (!lumoraApp)
        return fail("no application root");
    // As the host window opens, so the window's pixels weigh what they weigh in lumora.
    root->setGeometry(10, 10, 1280, 800);
    root->showMaximized();
    if (!QTest::qWaitFor([&] { return lumoraApp->view() == lumora::LumoraApp::View::panel; }, 30000))
        return fail("the stored session did not open the panel");
    auto *shell = qobject_cast<lumora::PanelShell *>(lumoraApp->content());
    if (!shell)
        return fail("no panel");
    QTest::qWait(settleMs);
    QMap<QByteArray, qint64> mapped = residentByMapping();

    QStringList links;
    for (QWidget *w : shell->findChildren<QWidget *>()) {
        if (w->objectName().startsWith(QStringLiteral("link-")) && !links.contains(w->objectName()))
            links << w->objectName();
    }
    for (const QString &link : links) {
        QWidget *button = shell->findChild<QWidget *>(link);
        if (!button || !button->isVisible())
            continue;
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(settleMs);
        std::fprintf(stderr, "tour: %s %.1f MB\n", qPrintable(link), lumora::bench::residentMb());
        reportGrowth(mapped);
    }
    // A new work, then back to the works list and into the first work's detail.
    QTest::keyClick(shell, Qt::Key_N, Qt::ControlModifier);
    QTest::qWait(settleMs);
    QTest::keyClick(shell->focusWidget() ? shell->focusWidget() : shell, Qt::Key_Escape);
    QTest::qWait(settleMs);
    std::fprintf(stderr, "tour: new work and back %.1f MB\n", lumora::bench::residentMb());
    reportGrowth(mapped);
    if (QWidget *works = shell->findChild<QWidget *>(QStringLiteral("link-isler"))) {
        QTest::mouseClick(works, Qt::LeftButton);
        QTest::qWait(settleMs);
        for (QWidget *w : shell->findChildren<QWidget *>(QStringLiteral("worksList"))) {
            if (w->isVisible()) {
                auto *view = qobject_cast<QAbstractItemView *>(w);
                if (view && view->model() && view->model()->rowCount() > 0) {
                    const QRect row = view->visualRect(view->model()->index(0, 0));
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
                    QTest::qWait(settleMs);
                    std::fprintf(stderr, "tour: work detail %.1f MB\n", lumora::bench::residentMb());
                    reportGrowth(mapped);
                }
                break;
            }
        }
    }
    // Read before the listing below, which takes memory of its own.
    std::printf("resident %.1f\n", lumora::bench::residentMb());
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("LUMORA_TOUR_SMAPS")) {
        const QMap<QByteArray, qint64> byName = residentByMapping();
        for (auto it = byName.cbegin(); it != byName.cend(); ++it)
            if (it.value() > 300)
                std::fprintf(stderr, "smaps %8lld kB %s\n", it.value(), it.key().constData());
        malloc_stats(); // per arena: taken from the system, in use
    }

    return 0;
}
