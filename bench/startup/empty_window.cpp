// The yardstick: an empty QWidget window started the way lumora starts, reporting its first frame.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {
// Reports its first frame the way lumora's window does: the turn of the event loop after the
// first expose, which paints the frame and flushes it.
class Window : public QWidget
{
public:
    void watchExpose() { windowHandle()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Expose && !m_reported && windowHandle()->isExposed()) {
            m_reported = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
            });
        }
        return QWidget::eventFilter(watched, e);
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
    window.watchExpose();
    return app.exec();
}
