/*
 * Checks the configured base address before any Qt object exists, then builds the application and
 * one main window filled by appMain, and stays in the event loop until it ends.
 */
#include "main.h"

#include "core/config/app_config.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A base that would send the token unencrypted over the network is refused before anything shows.
    const QString configError = lumora::AppConfig::validate(lumora::AppConfig::configuredBase());
    if (!configError.isEmpty()) {
        std::fprintf(stderr, "Lumora başlatılamadı. %s\n", configError.toUtf8().constData());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION_TEXT));

    // Declared after app so that it is destroyed first; no widget may outlive the QApplication.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumora"));
    window.setGeometry(10, 10, 1280, 800);
    window.setCentralWidget(lumora::appMain(&window));
    window.show();
    app.exec();
    return 0;
}
