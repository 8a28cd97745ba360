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
#include <QWidget>

#include <cstdio>
#include <memory>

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

} // namespace

QWidget *appMain(QWidget *parent)
{
    const QString configError = AppConfig::validate(AppConfig::apiBaseUri());
    if (!configError.isEmpty()) {
        std::fprintf(stderr, "Lumora başlatılamadı. %s\n", configError.toUtf8().constData());
        return nullptr;
    }
    initLmKit();

    auto *lifetime = new Lifetime(QCoreApplication::instance());
    // Started, not awaited: the first frame shows in `system` mode and follows the saved mode a
    // moment later.
    auto *theme = new ThemeController(lifetime);
    theme->load();

    lifetime->updateService = std::make_unique<UpdateService>(AppConfig::updateManifestUri());
    lifetime->updateInstaller = std::make_unique<UpdateInstaller>();
    lifetime->updateController =
        std::make_unique<UpdateController>(*lifetime->updateService, *lifetime->updateInstaller);
    lifetime->updateController->initialize();

    // Cheap to make: nothing asks the print system or the start-up entry until a screen does.
    lifetime->printService = createPlatformPrintService();
    lifetime->printerSetup = std::make_unique<ReceiptPrinterSetup>(*lifetime->printService);
    lifetime->startup = std::make_unique<WindowsStartup>();
    const AppServices services{lifetime->printService.get(), lifetime->printerSetup.get(), lifetime->startup.get()};

    return new LumoraApp(AppRepositories::remote(AppConfig::apiBaseUri()), theme, lifetime->updateController.get(),
                         services, parent);
}

} // namespace lumora
