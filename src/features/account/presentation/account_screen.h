/*
 * Declares a screen whose state is three optionals: the account, the load error and the notice.
 * The private setters and task callbacks change them, and render() carries them to the widgets, so
 * a new piece of state needs a place in render() too.
 */
#pragma once

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "features/account/data/account_repository.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace lumora {

class LmButton;
class LmLabel;
class LmNotice;
class LmPage;
class LmScreenStates;
class LmScreenTask;

// The section "hesabim": who is signed in, and the form that changes their own password.
class AccountScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    AccountScreen(std::shared_ptr<AccountRepository> repository, std::function<void()> onLogout,
                  QWidget *parent = nullptr);
    ~AccountScreen() override;

    // Empty until a load succeeds; a later failed load leaves the previous account in place.
    const std::optional<AccountInfo> &account() const { return m_account; }
    const std::optional<LmMessage> &notice() const { return m_notice; }
    bool isChanging() const;
    // A password typed and not sent.
    bool hasUnsavedInput() const override;

    // Does nothing while a change is already running.
    void changePassword();

private:
    void load();
    void setNotice(std::optional<LmMessage> notice);
    void render();

    std::shared_ptr<AccountRepository> m_repository;
    LmScreenTask *m_loadTask;
    LmScreenTask *m_changeTask;
    std::optional<AccountInfo> m_account;
    // Belongs to the load alone and is reset by the next successful one; a failed password change
    // goes to m_notice.
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;

    LmScreenStates *m_states;
    LmPage *m_page;
    LmNotice *m_noticeBar;
    QWidget *m_noticeBox;
    LmLabel *m_name;
    LmLabel *m_email;
    LmLabel *m_role;
    LmLabel *m_lastLogin;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
    LmButton *m_changeButton;
};

} // namespace lumora
