#pragma once

#include "app.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"

#include <QLineEdit>
#include <QTest>

namespace lumora::test {

// Fills the login page and presses its button, as a person would.
inline void submitLogin(LumoraApp &app, const QString &login, const QString &password)
{
    QWidget *page = app.content();
    page->findChild<QLineEdit *>(QStringLiteral("loginField"))->setText(login);
    page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
    QTest::mouseClick(page->findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
}

// Signs in from the login page; true once the panel shows.
inline bool signIn(LumoraApp &app, const QString &login, const QString &password = QStringLiteral("lumora-demo"))
{
    if (app.view() != LumoraApp::View::login)
        return false;
    submitLogin(app, login, password);
    return QTest::qWaitFor([&] { return app.view() == LumoraApp::View::panel; }, 30000);
}

// The panel page is the shell itself, not a child of it.
inline PanelShell *panelShell(const LumoraApp &app)
{
    return qobject_cast<PanelShell *>(app.content());
}

} // namespace lumora::test
