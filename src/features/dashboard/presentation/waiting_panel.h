#pragma once

#include "core/network/lm_message.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/domain/waiting_works.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class LmScreenTask;

// The start page's list of ready works that have waited at least `days` days, each with
// "Hatırlat", which sends the ready SMS again through our server's extension. A server that does
// not offer the list (404) hides the panel for good, without a word.
class WaitingPanel : public QWidget
{
    Q_OBJECT
public:
    enum class State {
        loading, // nothing shown yet
        hidden, // the server does not offer it
        failed, // the list could not be read: its message in place of the rows
        shown
    };

    WaitingPanel(std::shared_ptr<DashboardRepository> repository, int days, std::function<void()> onLogout,
                 std::function<void(std::int64_t)> onOpenWork, QWidget *parent = nullptr);
    ~WaitingPanel() override;

    State state() const { return m_state; }
    int days() const { return m_days; }
    const std::optional<LmMessage> &notice() const { return m_notice; }
    const std::optional<WaitingWorks> &works() const { return m_works; }
    bool isReminding() const;

    void reload();
    void remind(std::int64_t workId);

private:
    void render();
    QWidget *list();
    void setNotice(std::optional<LmMessage> notice);

    std::shared_ptr<DashboardRepository> m_repository;
    int m_days;
    std::function<void(std::int64_t)> m_onOpenWork;
    LmScreenTask *m_load;
    LmScreenTask *m_remind;
    State m_state = State::loading;
    std::optional<WaitingWorks> m_works;
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;
    std::optional<std::int64_t> m_reminding; // the work whose reminder is on its way
    QWidget *m_panel = nullptr;
};

} // namespace lumora
