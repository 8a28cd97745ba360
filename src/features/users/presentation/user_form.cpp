/*
 * A dialog that creates, edits or deletes one user account. The constructor fills the fields from
 * the given user and keeps the same values in m_start, against which unsaved input is later
 * measured. Ticked permissions live in m_perms, while the other values are read from the widgets
 * when input() is called. Saving and deleting both run through m_change, so one excludes the
 * other; success closes the form with a message, and failure shows the error inside it.
 */
#include "features/users/presentation/user_form.h"

#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_screen_task.h"
#include "features/auth/domain/auth_user.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumora {

// --- PermissionSet ---------------------------------------------------------------------------

PermissionSet::PermissionSet(const QStringList &held)
{
    // Goes through add() so that a key held twice is kept once.
    for (const QString &key : held)
        add(key);
}

void PermissionSet::add(const QString &key)
{
    if (!m_keys.contains(key))
        m_keys.append(key);
}

void PermissionSet::remove(const QString &key)
{
    m_keys.removeAll(key);
}

void PermissionSet::toggle(const QString &key)
{
    if (contains(key))
        remove(key);
    else
        add(key);
}

// --- form ------------------------------------------------------------------------------------

namespace {

// These values, like those of StatusChoice, are combo box indexes and must follow the order of the
// addItem calls in the constructor.
enum RoleChoice { staffRole = 0, ownerRole = 1 };
enum StatusChoice { activeStatus = 0, passiveStatus = 1 };

// A catalogue entry: check box, label and description; a click anywhere on it flips the box.
class PermissionRow : public QWidget
{
public:
    PermissionRow(const PermissionInfo &info, QCheckBox *box)
        : m_box(box)
    {
        setObjectName(QStringLiteral("permRow-") + info.key);
        LmClickCursor::apply(this);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        row->addWidget(box, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new LmLabel(info.label, LmText::style(14, 700, LmInk(LmRole::ink))));
        texts->addWidget(new LmLabel(info.description, LmText::style(12.5, 400, LmInk(LmRole::inkMuted))));
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the row cancels the click. click() emits toggled just as a press on
        // the box does, so the permission set follows either way.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->click();
    }

private:
    // A child of this row once the layout has taken it in, so both go together.
    QCheckBox *m_box;
};

QLineEdit *lineEdit(const QString &name, int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// The base class is built before the members, so the title can still test the parameter. The
// permissions must come from m_user, since the parameter has been moved from by then.
UserForm::UserForm(QWidget *parent, std::shared_ptr<UsersRepository> repository, std::optional<ManagedUser> user)
    : LmDialogFrame(parent, user ? QStringLiteral("Kullanıcıyı düzenle") : QStringLiteral("Yeni kullanıcı"),
                    QStringLiteral("Giriş için e-posta ya da kullanıcı adı yeterli."), maxWidth)
    , m_repository(std::move(repository))
    , m_user(std::move(user))
    , m_perms(m_user ? m_user->permissions : QStringList())
{
    setObjectName(QStringLiteral("userForm"));
    // Shared by save and delete; each checks isRunning() before it starts.
    m_change = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);

    if (m_user) {
        m_start.id = m_user->id;
        m_start.name = m_user->name;
        // A missing username or e-mail becomes an empty text, which is also what an untouched
        // empty field returns, so the form does not count as changed.
        m_start.username = m_user->username.value_or(QString());
        m_start.email = m_user->email.value_or(QString());
        m_start.owner = m_user->owner;
        m_start.active = m_user->active;
    }
    // Taken from the set and not from the user: if the account held a, a, b, the set has a, b, and
    // comparing with the raw list would report a change nobody made.
    m_start.permissions = m_perms.keys();

    m_notice = new LmNotice(LmMessage{});
    m_notice->hide();
    addBody(m_notice);
    // A widget of its own, so the gap can disappear together with the notice.
    m_noticeGap = new QWidget;
    m_noticeGap->setFixedHeight(14);
    m_noticeGap->hide();
    addBody(m_noticeGap);

    m_name = lineEdit(QStringLiteral("userName"), 100);
    m_name->setText(m_start.name);
    addBody(new LmField(QStringLiteral("Ad soyad"), m_name));

    m_username = lineEdit(QStringLiteral("userUsername"), 60);
    m_username->setPlaceholderText(QStringLiteral("örn. ayse"));
    m_username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_username->setText(m_start.username);
    addBody(new LmField(QStringLiteral("Kullanıcı adı"), m_username));

    m_email = lineEdit(QStringLiteral("userEmail"), 150);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_email->setText(m_start.email);
    addBody(new LmField(QStringLiteral("E-posta"), m_email, QStringLiteral("(isteğe bağlı)")));

    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("userPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_password->setPlaceholderText(isNew() ? QStringLiteral("En az 8 karakter")
                                           : QStringLiteral("Değiştirmek için yazın, boş bırakırsanız aynı kalır"));
    addBody(new LmField(QStringLiteral("Parola"), m_password));

    m_role = new LmComboBox;
    m_role->setObjectName(QStringLiteral("userRole"));
    m_role->addItem(QStringLiteral("Çalışan (seçtiğim yetkiler)"));
    m_role->addItem(QStringLiteral("İşletme sahibi (tüm yetkiler)"));
    m_role->setCurrentIndex(m_start.owner ? ownerRole : staffRole);
    // Users cannot change their own role, nor their status below. The disabled box keeps its
    // index, so input() still sends the stored value.
    m_role->setEnabled(!isSelf());
    LmClickCursor::apply(m_role);
    addBody(new LmField(QStringLiteral("Rol"), m_role));

    auto *permsBox = new QWidget;
    auto *permsLayout = new QVBoxLayout(permsBox);
    permsLayout->setContentsMargins(0, 0, 0, 0);
    permsLayout->setSpacing(0);
    // Only catalogue entries get a box. A held key outside the catalogue stays in m_perms unseen
    // and is sent back on save.
    for (const PermissionInfo &info : permissionCatalog()) {
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("perm-") + info.key);
        box->setAccessibleName(info.label);
        // Ticked before the signal is connected, so filling the form does not run the handler.
        box->setChecked(m_perms.contains(info.key));
        const QString key = info.key;
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (on)
                m_perms.add(key);
            else
                m_perms.remove(key);
        });
        m_permBoxes << box;
        permsLayout->addWidget(new PermissionRow(info, box));
    }
    m_permsField = new LmField(QStringLiteral("Yetkiler"), permsBox);
    m_permsField->setObjectName(QStringLiteral("permissionsField"));
    addBody(m_permsField);

    m_status = new LmComboBox;
    m_status->setObjectName(QStringLiteral("userStatus"));
    m_status->addItem(QStringLiteral("Aktif"));
    m_status->addItem(QStringLiteral("Pasif (giriş yapamaz)"));
    m_status->setCurrentIndex(m_start.active ? activeStatus : passiveStatus);
    m_status->setEnabled(!isSelf());
    LmClickCursor::apply(m_status);
    addBody(new LmField(QStringLiteral("Durum"), m_status));

    connect(m_role, &QComboBox::currentIndexChanged, this, [this](int index) { setOwner(index == ownerRole); });
    // The index was set before the connection existed, so the initial visibility of the
    // permissions needs this call.
    setOwner(m_start.owner);

    // No delete button for a new account or one's own, which is why the handler below tests
    // m_delete.
    if (m_user && !isSelf()) {
        m_delete = new LmButton(
            QStringLiteral("Sil"), QStringLiteral("trash"), [this] { QCoro::connect(confirmAndDelete(), this, [] {}); },
            LmButtonKind::danger, 44);
        m_delete->setObjectName(QStringLiteral("deleteUser"));
        addAction(m_delete);
    }
    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), {}, [this] { reject(); }, LmButtonKind::ghost, 44);
    cancel->setObjectName(QStringLiteral("cancelUser"));
    addAction(cancel);
    m_save = new LmButton(
        QStringLiteral("Kaydet"), QStringLiteral("check"), [this] { save(); }, LmButtonKind::brand, 44);
    m_save->setObjectName(QStringLiteral("saveUser"));
    addAction(m_save);

    connect(m_change, &LmScreenTask::runningChanged, this, [this](bool running) {
        m_save->setBusy(running);
        // Delete gets an empty handler while a task runs and its real one back when the task ends.
        if (m_delete)
            m_delete->setOnPressed(running ? std::function<void()>()
                                           : [this] { QCoro::connect(confirmAndDelete(), this, [] {}); });
    });
    // Focus given to the form itself lands in the name field.
    setFocusProxy(m_name);
}

UserForm::~UserForm() = default;

void UserForm::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+S from any field of the form saves.
    if (event->matches(QKeySequence::Save)) {
        save();
        return;
    }
    LmDialogFrame::keyPressEvent(event);
}

// Reads the form as it stands. The keys are included for an owner too; toJson() leaves them out.
UserInput UserForm::input() const
{
    UserInput input;
    if (m_user)
        input.id = m_user->id;
    input.name = m_name->text();
    input.username = m_username->text();
    input.email = m_email->text();
    input.password = m_password->text();
    input.owner = m_role->currentIndex() == ownerRole;
    input.permissions = m_perms.keys();
    input.active = m_status->currentIndex() == activeStatus;
    return input;
}

// Compares with the values the form opened with, so typing a change and undoing it counts as
// unchanged. The password field always starts empty, so anything in it is unsaved input.
bool UserForm::hasUnsavedInput() const
{
    const UserInput now = input();
    return now.name != m_start.name || now.username != m_start.username || now.email != m_start.email
        || !now.password.isEmpty() || now.owner != m_start.owner || now.active != m_start.active
        || now.permissions != m_start.permissions;
}

void UserForm::save()
{
    // Ctrl+S reaches this without going through the button, so its busy state alone would not stop
    // a second save.
    if (m_change->isRunning())
        return;
    // Clears the error of an earlier attempt before the new one starts.
    setNotice(std::nullopt);
    // The input is captured as a snapshot, so edits made meanwhile do not alter this request.
    // After an error the form stays open with everything typed.
    m_change->run([repository = m_repository, input = input()] { return repository->save(input); },
                  [this](LmMessage notice) { closeWith(notice); },
                  [this](const LmTaskError &error) {
                      setNotice(LmMessage{error.message, LmTone::err});
                  });
}

QCoro::Task<> UserForm::confirmAndDelete()
{
    if (!m_user || isSelf() || m_change->isRunning())
        co_return;
    // The form may be destroyed while the question is open. After the await, self must be tested
    // before any member is touched.
    QPointer<UserForm> self(this);
    auto asking = confirmLm(this, QStringLiteral("Sil"), QStringLiteral("Geçici engellemek için “Pasif” seçin."),
                            QStringLiteral("Bu kullanıcı silinsin mi?"), true);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    m_change->run([repository = m_repository, id = m_user->id] { return repository->remove(id); },
                  [this](LmMessage notice) { closeWith(notice); },
                  [this](const LmTaskError &error) {
                      setNotice(LmMessage{error.message, LmTone::err});
                  });
}

// Without a message the notice and its gap are hidden together.
void UserForm::setNotice(std::optional<LmMessage> notice)
{
    if (notice)
        m_notice->setMessage(*notice);
    m_notice->setVisible(notice.has_value());
    m_noticeGap->setVisible(notice.has_value());
}

void UserForm::setOwner(bool owner)
{
    // The ticks stay while the role is owner, so switching back shows them again.
    m_permsField->setVisible(!owner);
}

void UserForm::closeWith(const LmMessage &notice)
{
    // Emitted before accept(), so listeners receive the message before the dialog ends.
    Q_EMIT closedWith(notice);
    accept();
}

} // namespace lumora
