#include "main.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION_TEXT));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumora"));
    window.setGeometry(10, 10, 1280, 800);
    window.setCentralWidget(lumora::appMain(&window));
    window.show();
    app.exec();
    return 0;
}
