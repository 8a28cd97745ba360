/*
 * Shows the signed-in user's account beside a password form. Two tasks call the repository: the
 * load fills m_account or m_error, the change fills m_notice with the server's notice or an error
 * text. Their callbacks leave the fact labels and the notice bar alone; they update this state and
 * end in render(), which copies it into the widgets. The constructor builds the widgets first,
 * then renders once and starts the load, because render() writes through the widget pointers.
 */
#include "features/account/presentation/account_screen.h"

#include "core/format/format.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_states.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lumora {

namespace {

QLineEdit *passwordEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // No predictive text or smart punctuation: the password is taken exactly as typed.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                              | Qt::ImhNoAutoUppercase);
    // The style property takes a decimal Unicode code: 8226 is U+2022, the bullet.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    return edit;
}

// "Label ........ value": the label muted on the left, the value right-aligned filling the rest.
QWidget *factLine(const QString &label, LmLabel *value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(14);
    row->addWidget(new LmLabel(label, LmText::style(14, 400, LmRole::inkMuted)), 0, Qt::AlignTop);
    // The value label is stretched over the rest of the row, so the alignment has to be set on its
    // text; aligning the widget in the layout would shrink it to its size hint instead.
    value->setAlignment(Qt::AlignRight);
    row->addWidget(value, 1);
    return line;
}

} // namespace

AccountScreen::AccountScreen(std::shared_ptr<AccountRepository> repository, std::function<void()> onLogout,
                             QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
{
    setObjectName(QStringLiteral("accountScreen"));
    m_loadTask = new LmScreenTask(this, onLogout, LmScreenTask::Mode::Latest);
    // A refused password change, a 401 included, shows its message; only the load signs out.
    m_changeTask = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);

    m_page = new LmPage;
    m_states = new LmScreenStates(
        QStringLiteral("Hesap bilgileri alınamadı"), [this] { load(); }, m_page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_states);

    // The callback empties m_notice instead of hiding the bar, because render() derives the
    // visibility from m_notice and would otherwise bring the bar back.
    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    // The box carries the 16 pixel gap below the bar, so hiding the box removes the gap along with
    // the notice.
    m_noticeBox = new QWidget;
    {
        auto *layout = new QVBoxLayout(m_noticeBox);
        layout->setContentsMargins(0, 0, 0, 16);
        layout->addWidget(m_noticeBar);
    }
    m_page->addWidget(m_noticeBox);

    // Who is signed in.
    const auto value = [](const char *key) {
        auto *label = new LmLabel(QString(), LmText::style(14, 600, LmRole::ink));
        label->setObjectName(QString::fromLatin1(key));
        return label;
    };
    m_name = value("accountName");
    m_email = value("accountEmail");
    m_role = value("accountRole");
    m_lastLogin = value("accountLastLogin");
    auto *facts = new QWidget;
    {
        auto *layout = new QVBoxLayout(facts);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(factLine(QStringLiteral("Ad"), m_name, facts));
        layout->addWidget(factLine(QStringLiteral("E-posta"), m_email, facts));
        layout->addWidget(factLine(QStringLiteral("Rol"), m_role, facts));
        layout->addWidget(factLine(QStringLiteral("Son giriş"), m_lastLogin, facts));
        // Takes up spare height, so the four lines stay together at the top when the panel is
        // taller than they are.
        layout->addStretch(1);
    }
    auto *infoPanel = new LmPanel(QStringLiteral("Hesap bilgileri"), facts);
    infoPanel->setObjectName(QStringLiteral("accountPanel"));

    // The password change; the server checks everything.
    m_current = passwordEdit(QStringLiteral("currentPassword"));
    m_new = passwordEdit(QStringLiteral("newPassword"));
    m_repeat = passwordEdit(QStringLiteral("repeatPassword"));
    // Enter submits from the last field only; in the other two it sends nothing.
    connect(m_repeat, &QLineEdit::returnPressed, this, &AccountScreen::changePassword);
    m_changeButton = new LmButton(
        QStringLiteral("Parolayı güncelle"), QStringLiteral("lock"), [this] { changePassword(); }, LmButtonKind::brand,
        42);
    m_changeButton->setObjectName(QStringLiteral("changePassword"));
    auto *form = new QWidget;
    {
        auto *layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new LmField(QStringLiteral("Mevcut parola"), m_current));
        layout->addWidget(new LmField(QStringLiteral("Yeni parola"), m_new, QStringLiteral("(en az 8 karakter)")));
        layout->addWidget(new LmField(QStringLiteral("Yeni parola (tekrar)"), m_repeat));
        layout->addWidget(m_changeButton, 0, Qt::AlignLeft);
    }
    auto *passwordPanel = new LmPanel(QStringLiteral("Parolayı değiştir"), form);
    passwordPanel->setObjectName(QStringLiteral("passwordPanel"));
    m_page->addWidget(new LmTwoColumns(infoPanel, passwordPanel));
    m_page->contentLayout()->addStretch(1);

    // The button follows the task's own signal, so changePassword() need not set or reset the busy
    // look on its success and failure paths.
    connect(m_changeTask, &LmScreenTask::runningChanged, m_changeButton, &LmButton::setBusy);

    // Shows the state with neither account nor error until the load reports back.
    render();
    load();
}

AccountScreen::~AccountScreen() = default;

bool AccountScreen::isChanging() const
{
    return m_changeTask->isRunning();
}

bool AccountScreen::hasUnsavedInput() const
{
    // The texts are not trimmed, so a single space already counts as input. A successful change
    // clears the three fields and so turns this false again.
    return !m_current->text().isEmpty() || !m_new->text().isEmpty() || !m_repeat->text().isEmpty();
}

void AccountScreen::load()
{
    // The lambda holds its own shared_ptr, so the repository stays alive as long as the task keeps
    // the lambda.
    m_loadTask->run([repository = m_repository] { return repository->load(); },
                    [this](AccountInfo account) {
                        m_account = std::move(account);
                        m_error.reset();
                        render();
                    },
                    [this](const LmTaskError &error) {
                        // An account from an earlier load is kept, so showFor() can receive both
                        // an account and an error.
                        m_error = error.message;
                        render();
                    });
}

void AccountScreen::changePassword()
{
    // Enter in the repeat field and outside callers get here without going through the button, so
    // its busy state alone would not stop a second request.
    if (m_changeTask->isRunning())
        return;
    // Copied before the request starts, so typing while it runs does not change what is sent.
    const PasswordChange change{m_current->text(), m_new->text(), m_repeat->text()};
    m_changeTask->run([repository = m_repository, change] { return repository->changePassword(change); },
                      [this](LmMessage notice) {
                          m_current->clear();
                          m_new->clear();
                          m_repeat->clear();
                          setNotice(std::move(notice));
                      },
                      // The typed passwords stay for another try.
                      [this](const LmTaskError &error) {
                          setNotice(LmMessage{error.message, LmTone::err});
                      });
}

void AccountScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    render();
}

void AccountScreen::render()
{
    // Everything below dereferences m_account, so this relies on showFor() returning false while
    // there is no account. A notice set in that time stays in m_notice and appears with the first
    // render that gets past this line.
    if (!m_states->showFor(m_account.has_value(), m_error))
        return;
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeBox->setVisible(m_notice.has_value());
    m_name->setText(m_account->name);
    // A null account object yields an empty email, which shows as a dash; an empty name stays
    // blank.
    m_email->setText(m_account->email.isEmpty() ? QStringLiteral("—") : m_account->email);
    // False covers every role but the exact text "owner", a missing one included, so all of those
    // show as "Çalışan".
    m_role->setText(m_account->owner ? QStringLiteral("İşletme sahibi") : QStringLiteral("Çalışan"));
    m_lastLogin->setText(tarihSaat(m_account->lastLoginAt));
}

} // namespace lumora
