/*
 * Declares the sign-in page, which asks an AuthRepository for a user and hands that user to a
 * callback. The message, busy and obscure states each have one private setter that changes the
 * field and the widgets together; the public side can read the first two.
 */
#pragma once

#include "features/auth/domain/auth_user.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QScrollArea;

namespace lumora {

class AuthRepository;
class LmButton;
class LmLabel;

// Sign-in form; on a wide window a brand panel fills the right half.
class LoginPage : public QWidget
{
    Q_OBJECT

public:
    // At this width and above the brand panel is shown.
    static constexpr int brandWidth = 960;

    LoginPage(AuthRepository &repository, std::function<void(const AuthUser &)> onLoggedIn,
              std::optional<QString> initialMessage, QWidget *parent = nullptr);
    ~LoginPage() override;

    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> submit();
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void setObscure(bool obscure);
    void restyle();

    // Not owned: it must outlive the page and any login still waiting.
    AuthRepository &m_repository;
    std::function<void(const AuthUser &)> m_onLoggedIn;
    // No value means that no error box is shown.
    std::optional<QString> m_error;
    // True from the start of a request until its result is handled.
    bool m_busy = false;
    bool m_obscure = true;

    // The widgets and actions below belong to Qt's parent tree, so these pointers are not deleted
    // by hand.
    QWidget *m_brandPanel = nullptr;
    QWidget *m_errorBox = nullptr;
    QWidget *m_errorGap = nullptr;
    LmLabel *m_errorText = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_loginIcon = nullptr;
    QAction *m_passwordIcon = nullptr;
    LmLabel *m_loginError = nullptr;
    LmLabel *m_passwordError = nullptr;
    QAction *m_toggle = nullptr;
    LmButton *m_button = nullptr;
};

} // namespace lumora
