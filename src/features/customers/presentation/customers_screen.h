/*
 * Declares the screen widget together with the state it keeps between redraws: whether data has
 * arrived, an error, a notice, and pointers to the child widgets that show them. The public side
 * is small: the reload number comes in, two callbacks given at construction lead out, and a few
 * getters expose the parts. The slower jobs are private and return QCoro tasks.
 */
#pragma once

#include "core/navigation/section.h"
#include "features/auth/domain/auth_user.h"
#include "features/customers/data/customers_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QBoxLayout;

namespace lumora {

class CustomersModel;
class CustomersTable;
class CustomersTableHead;
class LmButton;
class LmCard;
class LmChips;
class LmLabel;
class LmNotice;
class LmPage;
class LmScreenTask;
class LmStatRow;

// The section "musteriler": three figures, search and filter chips over the whole list loaded at
// once, the table of customers, and the way to a customer's detail, a new customer or a delete.
class CustomersScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    using OpenCustomer = std::function<void(std::int64_t id, std::optional<LmMessage> message)>;

    CustomersScreen(CustomersRepository &repository, AuthUser user, OpenCustomer onOpenCustomer,
                    std::function<void()> onLogout, int reload, QWidget *parent = nullptr);
    ~CustomersScreen() override;

    void setReload(int reload) override;

    CustomersModel *model() const { return m_model; }
    CustomersTable *table() const { return m_table; }
    LmPage *page() const { return m_page; }
    bool hasData() const { return m_hasData; }
    bool isLoading() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void load();
    QCoro::Task<> refresh();
    // Takes the customer by value because a coroutine keeps its parameters in its own frame. A
    // reference into the model could dangle once the list is reloaded while the task waits.
    QCoro::Task<> removeCustomer(CustomerSummary customer);
    QCoro::Task<> newCustomer();
    QCoro::Task<> exportVisible();
    void setNotice(std::optional<LmMessage> notice);
    void showIndex();
    void rebuildStats();
    void render();
    void applyWidth(int width);
    void restyle();
    // Asks the user's rights on each call instead of keeping a flag of its own.
    bool money() const { return m_user.can(QStringLiteral("odeme")); }

    // Held by reference, so the repository must outlive the screen.
    CustomersRepository &m_repository;
    AuthUser m_user;
    OpenCustomer m_onOpenCustomer;
    std::function<void()> m_onLogout;
    int m_reload;
    bool m_hasData = false;
    bool m_consentRequired = false;
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;

    LmScreenTask *m_load;
    LmScreenTask *m_delete;
    CustomersModel *m_model;
    LmPage *m_page;
    QWidget *m_loading;
    QWidget *m_errorSlot;
    QWidget *m_noticeSlot;
    LmNotice *m_noticeBar;
    QWidget *m_content;
    // Starts null, unlike the slot below, which has no default and is undefined until the
    // constructor sets it.
    LmStatRow *m_stats = nullptr;
    QWidget *m_statsSlot;
    QWidget *m_controls;
    QLayout *m_controlsLayout;
    QLineEdit *m_search;
    QAction *m_searchIcon;
    LmChips *m_chips;
    LmButton *m_new = nullptr;
    LmButton *m_export;
    LmCard *m_card;
    CustomersTableHead *m_head;
    CustomersTable *m_table;
    LmLabel *m_empty;
    int m_width = 0;
};

} // namespace lumora
