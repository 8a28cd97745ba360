#pragma once

#include <QStackedWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lumora {

class LmScreenTask;

// Completes once `task` is no longer running (or is gone): what a page's pull-to-refresh awaits
// after starting the load.
QCoro::Task<> lmUntilIdle(LmScreenTask *task);

// The three faces of a screen that loads: a centred progress indicator until the first answer;
// after a failed first load an empty state with the icon "alert", a title, the error and the brand
// button "Tekrar dene"; and the content once there is something to show.
class LmScreenStates : public QStackedWidget
{
    Q_OBJECT
public:
    LmScreenStates(const QString &failedTitle, std::function<void()> retry, QWidget *content,
                   QWidget *parent = nullptr);

    void showLoading();
    void showFailed(const QString &message);
    void showContent();
    // The face for where a screen is: its content once loaded, else the failure of the first load,
    // else loading. True when the content shows.
    bool showFor(bool loaded, const std::optional<QString> &error);

private:
    QString m_failedTitle;
    std::function<void()> m_retry;
    QWidget *m_loading;
    QWidget *m_failed;
    QWidget *m_failedContent = nullptr;
    QWidget *m_content;
};

} // namespace lumora
