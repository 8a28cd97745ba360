#pragma once

#include "core/network/lm_message.h"
#include "core/widgets/lm_widgets.h"
#include "features/users/data/users_repository.h"

#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace lumora {

class LmScreenTask;

// The keys ticked in the form, in the order they came in: the account's own keys first, then each
// key as it is ticked. Unticking and ticking again moves a key to the end.
class PermissionSet
{
public:
    explicit PermissionSet(const QStringList &held = {});
    bool contains(const QString &key) const { return m_keys.contains(key); }
    void add(const QString &key);
    void remove(const QString &key);
    void toggle(const QString &key);
    const QStringList &keys() const { return m_keys; }

private:
    QStringList m_keys;
};

// The dialog that creates an account or changes one. It closes with the server's notice after a
// save or delete, or with nothing.
class UserForm : public LmDialogFrame
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 520;

    // Every refusal, a 401 included, shows in the form's notice: the form signs no one out.
    UserForm(QWidget *parent, std::shared_ptr<UsersRepository> repository, std::optional<ManagedUser> user);
    ~UserForm() override;

    bool isNew() const { return !m_user.has_value(); }
    // The account of the signed-in user: role and status are locked and it cannot be deleted.
    bool isSelf() const { return m_user && m_user->isMe; }
    // What "Kaydet" sends.
    UserInput input() const;
    const PermissionSet &permissions() const { return m_perms; }
    // Typed or chosen input that closing would throw away.
    bool hasUnsavedInput() const;

Q_SIGNALS:
    // Emitted just before the dialog closes after a save or delete.
    void closedWith(const lumora::LmMessage &notice);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void save();
    QCoro::Task<> confirmAndDelete();
    void setNotice(std::optional<LmMessage> notice);
    void setOwner(bool owner);
    void closeWith(const LmMessage &notice);

    std::shared_ptr<UsersRepository> m_repository;
    std::optional<ManagedUser> m_user;
    UserInput m_start; // what the form showed when it opened
    PermissionSet m_perms;
    LmScreenTask *m_change;

    LmNotice *m_notice;
    QWidget *m_noticeGap;
    QLineEdit *m_name;
    QLineEdit *m_username;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QComboBox *m_role;
    QWidget *m_permsField;
    QList<QCheckBox *> m_permBoxes;
    QComboBox *m_status;
    LmButton *m_delete = nullptr;
    LmButton *m_save;
};

} // namespace lumora
