#pragma once

#include "features/auth/domain/auth_user.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/domain/dashboard_summary.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumora {

class LmPage;
class LmScreenTask;

// The start section: greeting and today's agenda, the shop's figures, the collections of the last
// twelve months, the ready works waiting for their customers and the works due soonest. Money
// figures and the chart appear only when the answer has them and the user may see payments.
class DashboardPage : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, failed, loaded };

    // Content widths from which the figures stand in one row and the chart beside the ready works.
    static constexpr int wideWidth = 860;

    // `onOpenWork` is empty when the user may not open works; the rows then do nothing.
    DashboardPage(std::shared_ptr<DashboardRepository> repository, AuthUser user,
                  std::function<void(const QString &sectionId)> onOpen, std::function<void()> onLogout,
                  std::function<void(const DashboardSummary &)> onSummary,
                  std::function<void(std::int64_t id)> onOpenWork = {}, QWidget *parent = nullptr);
    ~DashboardPage() override;

    State state() const { return m_state; }
    LmPage *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void refresh();
    void setBody(QWidget *body, State state);
    void showLoading();
    void showFailure(const QString &message);
    void showSummary(const DashboardSummary &summary);

    QWidget *content(const DashboardSummary &summary);
    QWidget *hello(const DashboardSummary &summary);
    QWidget *stats(const DashboardSummary &summary);
    QWidget *chartPanel(const MoneySummary &money);
    QWidget *readyPanel(const DashboardSummary &summary);
    QWidget *upcomingPanel(const DashboardSummary &summary);
    QString due(const std::optional<QDateTime> &date) const;
    std::function<void()> worksLink() const;
    bool showsMoney(const DashboardSummary &summary) const;

    std::shared_ptr<DashboardRepository> m_repository;
    AuthUser m_user;
    std::function<void(const QString &)> m_onOpen;
    std::function<void()> m_onLogout;
    std::function<void(const DashboardSummary &)> m_onSummary;
    std::function<void(std::int64_t)> m_onOpenWork;

    LmPage *m_page;
    LmScreenTask *m_load;
    QPointer<QWidget> m_body;
    State m_state = State::loading;
    QDateTime m_now;
    bool m_started = false;
};

} // namespace lumora
