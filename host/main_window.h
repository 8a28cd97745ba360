#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

namespace lumora::host {

// The program's one window: the application's root fills it. It stays hidden until the root is
// built and laid out, then it is shown maximised; firstFrameShown follows its first painted frame.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Builds the root; false when the application refused to start.
    bool create();
    // Shows the window maximised once the content is ready to paint.
    void present();

    QWidget *root() const { return m_root; }

Q_SIGNALS:
    void firstFrameShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_root;
    bool m_presented = false;
    bool m_reported = false;
#ifdef Q_OS_WIN
    class TitleBarFilter;
    TitleBarFilter *m_titleBarFilter = nullptr;
#endif
};

} // namespace lumora::host
