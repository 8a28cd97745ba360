// The yardstick: an empty QWidget window started the way lumora starts, reporting its first frame.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {
class Window : public QWidget
{
protected:
    bool event(QEvent *e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::UpdateRequest && isVisible() && !m_reported) {
            m_reported = true;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        }
        return handled;
    }

private:
    bool m_reported = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Lumora"));
    window.setGeometry(10, 10, 1280, 800);
    window.showMaximized();
    return app.exec();
}
