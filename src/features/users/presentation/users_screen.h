/*
 * Declares a list screen in three layers: a model that holds the accounts, a delegate that lays
 * out and paints one row, and a screen that loads, shows and edits them. The screen owns the state
 * and hands the model a copy of the list on a render, so changes belong in the screen's list and
 * not in the model. Data comes in through a shared repository, which the form uses as well.
 */
#pragma once

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "core/widgets/lm_row_list.h"
#include "features/users/data/users_repository.h"
#include "features/users/presentation/user_form.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class LmAvatar;
class LmButton;
class LmNotice;
class LmPage;
class LmPill;
class LmScreenStates;
class LmScreenTask;

class UsersModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setUsers(QList<ManagedUser> users);
    // The row has to be between 0 and rowCount() - 1, as QList::at() has no fallback for others.
    const ManagedUser &user(int row) const { return m_users.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ManagedUser> m_users;
};

// One account: person, login name, role, permissions, last sign-in, status and "Düzenle".
class UserRowDelegate : public LmRowDelegate
{
    Q_OBJECT
public:
    using LmRowDelegate::LmRowDelegate;
    // One height for every row; in narrow mode it depends on the viewport's width and on the
    // longest text in the model.
    int rowHeight() const override;
    QRect buttonRect(const QRect &row, const QModelIndex &index) const override;
    QString buttonText(const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The small line under the name: "Siz", else the user name, else the e-mail, else "—".
    static QString subline(const ManagedUser &user);
    static QString loginName(const ManagedUser &user);
    static QString roleText(const ManagedUser &user);

protected:
    void paintRow(QPainter &painter, const QRect &rect, const QModelIndex &index, const QWidget *view) const override;

private:
    struct Columns
    {
        // These span the full height of the row, except button, which has its own fixed height and
        // is centred.
        QRect person, login, role, permissions, lastLogin, pill, button;
    };
    Columns wideColumns(const QRect &row) const;
    static int buttonWidth();
};

// The section "kullanicilar": the shop's accounts, and the form that creates and changes them.
class UsersScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    // Rows switch to columns from this content width on.
    static constexpr int wideList = 900;

    UsersScreen(std::shared_ptr<UsersRepository> repository, std::function<void()> onLogout, QWidget *parent = nullptr);
    ~UsersScreen() override;

    const QList<ManagedUser> &users() const { return m_users; }
    const std::optional<LmMessage> &notice() const { return m_notice; }
    // The open form, if any.
    UserForm *form() const { return m_form; }
    bool hasUnsavedInput() const override;
    LmPage *page() const { return m_page; }

private:
    void load();
    QCoro::Task<> refresh();
    // Without a user the form creates an account. The user comes by value because a reload can
    // replace the row it was read from.
    QCoro::Task<> edit(std::optional<ManagedUser> user);
    void setNotice(std::optional<LmMessage> notice);
    void render();

    std::shared_ptr<UsersRepository> m_repository;
    std::function<void()> m_onLogout;
    LmScreenTask *m_loadTask;
    QList<ManagedUser> m_users;
    // Turns true with the first list that arrives and stays true when a later reload fails.
    bool m_loaded = false;
    // Set by a failed load and cleared by the next one that succeeds.
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;
    QPointer<UserForm> m_form;

    LmScreenStates *m_states;
    LmPage *m_page;
    LmNotice *m_noticeBar;
    QWidget *m_noticeGap;
    UsersModel *m_model;
    LmRowList *m_list;
};

} // namespace lumora
