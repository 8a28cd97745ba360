#pragma once

#include "core/navigation/section.h"
#include "features/auth/domain/auth_user.h"
#include "features/customers/data/customers_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumora {

class LmNotice;
class LmPage;
class LmScreenTask;

// One customer over the customers list: contact data, figures, consent, note and the work history,
// with the ways to edit, delete, start a new work for them or open one of their works.
class CustomerDetailScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    CustomerDetailScreen(CustomersRepository &repository, AuthUser user, std::int64_t id,
                         std::function<void(std::optional<LmMessage> message)> onClose,
                         std::function<void(std::int64_t workId)> onOpenWork,
                         std::function<void(CustomerRef customer)> onNewWorkFor, std::function<void()> onLogout,
                         std::optional<LmMessage> message, QWidget *parent = nullptr);
    ~CustomerDetailScreen() override;

    const std::optional<CustomerDetail> &detail() const { return m_detail; }
    LmPage *page() const { return m_page; }
    // Below this content width the work history uses its narrow rows.
    static constexpr int wideRows = 760;

private:
    void load();
    QCoro::Task<> refresh();
    QCoro::Task<> edit();
    QCoro::Task<> removeCustomer();
    void setNotice(std::optional<LmMessage> notice);
    void render();
    QWidget *buildHeader(const CustomerDetail &d, int width);
    QWidget *buildStats(const CustomerDetail &d);
    QWidget *buildHistory(const CustomerDetail &d, int width);
    bool can(const char *key) const { return m_user.can(QString::fromLatin1(key)); }

    CustomersRepository &m_repository;
    AuthUser m_user;
    std::int64_t m_id;
    std::function<void(std::optional<LmMessage>)> m_onClose;
    std::function<void(std::int64_t)> m_onOpenWork;
    std::function<void(CustomerRef)> m_onNewWorkFor;
    std::function<void()> m_onLogout;
    std::optional<CustomerDetail> m_detail;
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;

    LmScreenTask *m_load;
    LmScreenTask *m_delete;
    LmPage *m_page;
    QWidget *m_body = nullptr;
    LmNotice *m_noticeBar = nullptr;
    QWidget *m_noticeSlot = nullptr;
    int m_builtWidthClass = -1;
};

} // namespace lumora
