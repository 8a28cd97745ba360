#include "main.h"

#include "app.h"
#include "app_repositories.h"
#include "core/config/app_config.h"
#include "core/platform/platform_print_service.h"
#include "core/platform/receipt_printer.h"
#include "core/platform/startup_setting.h"
#include "core/theme/lm_theme.h"
#include "core/theme/theme_controller.h"
#include "core/update/update_controller.h"
#include "core/update/update_installer.h"
#include "core/update/update_service.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace lumora {

namespace {

// The long-lived objects of one program run; released with the application object at the end.
class Lifetime : public QObject
{
public:
    explicit Lifetime(QObject *parent)
        : QObject(parent)
    {
    }
    std::unique_ptr<PrintService> printService;
    std::unique_ptr<ReceiptPrinterSetup> printerSetup;
    std::unique_ptr<WindowsStartup> startup;
    std::unique_ptr<UpdateService> updateService;
    std::unique_ptr<UpdateInstaller> updateInstaller;
    // Declared last: goes before the service and installer it uses.
    std::unique_ptr<UpdateController> updateController;
};

// Runs `start` once, just after `widget` first paints (or after `fallbackMs` if it never does), so
// that work the first frame does not need waits until it is out.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> start, int fallbackMs)
        : QObject(widget)
        , m_start(std::move(start))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

private:
    void run()
    {
        if (!m_start)
            return;
        parent()->removeEventFilter(this);
        std::exchange(m_start, nullptr)();
    }
    std::function<void()> m_start;
};

constexpr int updateStartFallbackMs = 2000;

} // namespace

QWidget *appMain(QWidget *parent)
{
    const QString configError = AppConfig::validate(AppConfig::apiBaseUri());
    if (!configError.isEmpty()) {
        std::fprintf(stderr, "Lumora başlatılamadı. %s\n", configError.toUtf8().constData());
        return nullptr;
    }
    // The start screen has no text: the font (and the font database behind it) follows its frame.
    initLmKitWithoutFont();

    auto *lifetime = new Lifetime(QCoreApplication::instance());
    // Started, not awaited: the first frame shows in `system` mode and follows the saved mode a
    // moment later.
    auto *theme = new ThemeController(lifetime);
    theme->load();

    lifetime->updateService = std::make_unique<UpdateService>(AppConfig::updateManifestUri());
    lifetime->updateInstaller = std::make_unique<UpdateInstaller>();
    lifetime->updateController
        = std::make_unique<UpdateController>(*lifetime->updateService, *lifetime->updateInstaller);

    // Cheap to make: nothing asks the print system or the start-up entry until a screen does.
    lifetime->printService = createPlatformPrintService();
    lifetime->printerSetup = std::make_unique<ReceiptPrinterSetup>(*lifetime->printService);
    lifetime->startup = std::make_unique<WindowsStartup>();
    const AppServices services{lifetime->printService.get(), lifetime->printerSetup.get(), lifetime->startup.get()};

    auto *root = new LumoraApp(AppRepositories::remote(AppConfig::apiBaseUri()), theme,
                               lifetime->updateController.get(), services, parent);
    // The text font and the first check of the update controller come once the first frame is out.
    new AfterFirstPaint(
        root,
        [controller = lifetime->updateController.get()] {
            lmEnsureKitFont();
            controller->initialize();
        },
        updateStartFallbackMs);
    return root;
}

} // namespace lumora
