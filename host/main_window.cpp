#include "main_window.h"

#include "main.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#ifdef Q_OS_WIN
#include "windows_host.h"
#endif

namespace lumora::host {

#ifdef Q_OS_WIN
// Applies the title bar theme again when Windows switches between light and dark apps.
class MainWindow::TitleBarFilter : public QAbstractNativeEventFilter
{
public:
    explicit TitleBarFilter(MainWindow *window)
        : m_window(window)
    {
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG" || !m_window)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd == reinterpret_cast<HWND>(m_window->winId())
            && isThemeChangeMessage(msg->message, msg->wParam, msg->lParam))
            applyTitleBarTheme(msg->hwnd);
        return false;
    }

private:
    QPointer<MainWindow> m_window;
};
#endif

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Lumora"));
    // Logical pixels: Qt scales them by the DPI of the monitor the window lands on.
    setGeometry(10, 10, 1280, 800);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

MainWindow::~MainWindow()
{
#ifdef Q_OS_WIN
    if (m_titleBarFilter) {
        QCoreApplication::instance()->removeNativeEventFilter(m_titleBarFilter);
        delete m_titleBarFilter;
    }
#endif
}

bool MainWindow::create()
{
    QWidget *root = lumora::appMain(this);
    if (!root)
        return false;
    m_root = root;
    layout()->addWidget(root);
#ifdef Q_OS_WIN
    // The native window exists from here on, still hidden.
    applyTitleBarTheme(reinterpret_cast<HWND>(winId()));
    applyWindowIcon(reinterpret_cast<HWND>(winId()));
    m_titleBarFilter = new TitleBarFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(m_titleBarFilter);
#endif
    return true;
}

void MainWindow::present()
{
    if (m_presented)
        return;
    m_presented = true;
    // Everything is built and laid out before the window maps, so its first exposed frame is the
    // content itself, never an empty window. (Rendering it off screen first doubled the start-up.)
    QCoreApplication::sendPostedEvents();
    if (m_root)
        m_root->ensurePolished();
    layout()->activate();
    showMaximized();
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The first expose paints the frame and flushes it to the screen before the next turn of the
    // event loop: that turn is when the frame is shown.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_reported && windowHandle()->isExposed()) {
        m_reported = true;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::firstFrameShown);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora::host
