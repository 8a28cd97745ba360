#include "main_window.h"

#include "core/config/app_config.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include "windows_host.h"
#include <string>
#include <vector>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    lumora::host::attachConsole();
#endif
    // A base that would send the token unencrypted over the network is refused before anything shows.
    const QString configError = lumora::AppConfig::validate(lumora::AppConfig::configuredBase());
    if (!configError.isEmpty()) {
        std::fprintf(stderr, "Lumora başlatılamadı. %s\n", configError.toUtf8().constData());
        return 1;
    }

#ifdef Q_OS_WIN
    // Before the QApplication: Qt would otherwise pick the apartment itself.
    lumora::host::ComApartment com;
    std::vector<std::string> utf8 = lumora::host::utf8Arguments();
    std::vector<char *> args{argv[0]};
    for (std::string &a : utf8)
        args.push_back(a.data());
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    QApplication app(count, args.data());
#else
    QApplication app(argc, argv);
#endif
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION_TEXT));

    // The Turkish locale and Qt's own Turkish texts are set up by the application's kit.

    int code = 0;
    {
        lumora::host::MainWindow window;
        if (!window.create())
            return 1;
        QTimer::singleShot(0, &window, &lumora::host::MainWindow::present);
        if (qEnvironmentVariableIsSet("LUMORA_REPORT_FIRST_FRAME")) {
            // Used by the start-up benchmark: one line on stdout when the window first shows content.
            QObject::connect(&window, &lumora::host::MainWindow::firstFrameShown, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
            });
        }
        code = app.exec();
    }
    return code;
}
