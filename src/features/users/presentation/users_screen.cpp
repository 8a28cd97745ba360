/*
 * Shows the accounts as a list and opens the form that creates or changes one. The screen keeps
 * users, error and notice as its own state; load() and setNotice() change it and then call
 * render(), which passes it on to the widgets and the model. The delegate draws a row either in
 * columns or stacked, and painting and tooltips take their places from the same geometry methods.
 * A click on a row's button runs edit(), which waits for the dialog and reloads the list only when
 * the form came back with a notice.
 */
#include "features/users/presentation/users_screen.h"

#include "core/format/format.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_states.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/users/presentation/user_form.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr int kRowInset = 20;
constexpr int kWideRow = 72;
// Height of a narrow row whose role and permissions take two lines; rowHeight() takes one line
// height off when one line is enough for all rows.
constexpr int kNarrowRow = 164;
constexpr int kAvatar = 34;
constexpr int kButtonHeight = 32;
constexpr int kGap = 16;

// Used for the drawn text, for buttonText() and for the measured width, so the button's size
// follows its label.
const QString editLabel = QStringLiteral("Düzenle");

LmTextStyle nameStyle()
{
    return LmText::style(14, 700);
}
LmTextStyle smallStyle()
{
    return LmText::style(12.5);
}
LmTextStyle cellStyle()
{
    return LmText::style(13.5);
}
// rowHeight() measures with this style and paintRow() draws with it; if the two differed, a text
// could need a second line that the row has no room for.
LmTextStyle permsStyle()
{
    return LmText::style(13.5, 400, std::nullopt, 1.35);
}

} // namespace

// --- model -----------------------------------------------------------------------------------

void UsersModel::setUsers(QList<ManagedUser> users)
{
    // The list is replaced between the two reset calls, so attached views drop their indexes and
    // read the rows anew. A row number from before the call may stand for another account
    // afterwards.
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}

int UsersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

QVariant UsersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_users.size())
        return {};
    const ManagedUser &user = m_users.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The delegate paints from the ManagedUser and not from this string, which gives the row
        // as one text, for example to a screen reader. The last sign-in is not part of it.
        return QStringList{user.name, UserRowDelegate::subline(user), UserRowDelegate::roleText(user),
                           user.permissionLabel(), user.active ? QStringLiteral("Aktif") : QStringLiteral("Pasif")}
            .join(QStringLiteral(" · "));
    case LmRowList::keyRole:
        // Built from the id and not the row number, so it survives a reload that moves the
        // account: id 7 is "user-7" and its button "editUser-7" in whichever row it stands.
        return QStringLiteral("user-%1").arg(user.id);
    case LmRowList::buttonKeyRole:
        return QStringLiteral("editUser-%1").arg(user.id);
    default:
        return {};
    }
}

// --- delegate --------------------------------------------------------------------------------

QString UserRowDelegate::subline(const ManagedUser &user)
{
    return user.isMe ? QStringLiteral("Siz") : loginName(user);
}

QString UserRowDelegate::loginName(const ManagedUser &user)
{
    // Only a missing value falls through to the next one: a user name that is present but empty is
    // returned as it is.
    return user.username.value_or(user.email.value_or(QStringLiteral("—")));
}

QString UserRowDelegate::roleText(const ManagedUser &user)
{
    return user.owner ? QStringLiteral("İşletme sahibi") : QStringLiteral("Çalışan");
}

int UserRowDelegate::rowHeight() const
{
    if (isWide())
        return kWideRow;
    // Narrow rows hold role and permissions on one line or two: as many as the longest needs at
    // this width, so that short lists leave no empty line above "Son giriş".
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    const auto *model = view ? qobject_cast<const UsersModel *>(view->model()) : nullptr;
    // Without a view on a UsersModel, or before the viewport has a width, there is nothing to
    // measure, so the taller two-line height is used.
    if (!model || view->viewport()->width() <= 0)
        return kNarrowRow;
    const double width = view->viewport()->width() - 2 * kRowInset;
    const QFontMetricsF fm(permsStyle().font());
    int lines = 1;
    for (int row = 0; row < model->rowCount() && lines < 2; ++row) {
        const ManagedUser &user = model->user(row);
        if (fm.horizontalAdvance(roleText(user) + QStringLiteral(" · ") + user.permissionLabel()) > width)
            lines = 2;
    }
    // With lines at 2 nothing comes off and the row stays 164 high; with 1 it shrinks by one
    // rounded line height.
    return kNarrowRow - int(std::round((2 - lines) * permsStyle().lineHeight()));
}

int UserRowDelegate::buttonWidth()
{
    return ghostButtonWidth(editLabel);
}

UserRowDelegate::Columns UserRowDelegate::wideColumns(const QRect &row) const
{
    // Fixed columns: role 112, last sign-in 136, pill 88, the button; the rest in parts 3 : 4 : 3.
    const QRect inner = row.adjusted(kRowInset, 0, -kRowInset, 0);
    const int button = buttonWidth();
    // The gaps must match the take() calls below: 16 after person, login, role and permissions, 8
    // after the last sign-in, 16 after the pill. With a button 100 wide this is 336 + 100 + 64 + 8
    // + 16 = 524.
    const int fixed = 112 + 136 + 88 + button + kGap * 4 + 8 + kGap;
    const int free = std::max(0, inner.width() - fixed);
    const int part = free / 10;
    Columns c;
    int x = inner.left();
    // Cuts the next column off at x and moves x past it, so the calls have to run in the order the
    // columns stand from left to right.
    const auto take = [&](int width, int gapAfter) {
        QRect r(x, inner.top(), width, inner.height());
        x += width + gapAfter;
        return r;
    };
    c.person = take(part * 3, kGap);
    // Login also takes what the integer division leaves over, so the button ends at the inner
    // right edge. With free at 376, part is 37: person and permissions get 111 each and login gets
    // 376 - 222 = 154.
    c.login = take(free - part * 6, kGap);
    c.role = take(112, kGap);
    c.permissions = take(part * 3, kGap);
    c.lastLogin = take(136, 8);
    c.pill = take(88, kGap);
    c.button = QRect(x, inner.center().y() - kButtonHeight / 2, button, kButtonHeight);
    return c;
}

QString UserRowDelegate::buttonText(const QModelIndex &) const
{
    return editLabel;
}

QRect UserRowDelegate::buttonRect(const QRect &row, const QModelIndex &) const
{
    if (isWide())
        return wideColumns(row).button;
    const QRect inner = row.adjusted(kRowInset, 0, -kRowInset, 0);
    const int width = buttonWidth();
    // QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1 on both
    // axes. 14 pixels stay free below the button.
    return QRect(inner.right() - width + 1, inner.bottom() - 14 - kButtonHeight + 1, width, kButtonHeight);
}

bool UserRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    // The login name of a wide row carries its full text as a tooltip.
    const auto *model = qobject_cast<const UsersModel *>(index.model());
    if (event->type() == QEvent::ToolTip && model && isWide()) {
        const QRect login = wideColumns(option.rect.adjusted(0, 1, 0, 0)).login;
        if (login.contains(event->pos())) {
            // The rectangle is in viewport coordinates, and Qt hides the tip as soon as the cursor
            // leaves it.
            QToolTip::showText(event->globalPos(), loginName(model->user(index.row())), view->viewport(), login);
            return true;
        }
    }
    // Outside the login column, and in narrow rows, an open tip is taken down; the event counts as
    // handled either way.
    QToolTip::hideText();
    return true;
}

void UserRowDelegate::paintRow(QPainter &p, const QRect &rect, const QModelIndex &index, const QWidget *view) const
{
    const auto *model = qobject_cast<const UsersModel *>(index.model());
    if (!model)
        return;
    const ManagedUser &user = model->user(index.row());
    const LmPalette &pal = LmContext::lm(view);
    const QString status = user.active ? QStringLiteral("Aktif") : QStringLiteral("Pasif");
    const LmTone tone = user.active ? LmTone::ok : LmTone::muted;
    const QSize pillSize = LmRowDelegate::pillSize(status);
    const bool hover = view && view->underMouse();
    // The cursor is mapped into viewport coordinates so that it can be compared with the button's
    // rectangle. The cast requires view to be an item view; with no view, hover is false and the
    // point is not used.
    const QPoint mouse = view ? static_cast<const QAbstractItemView *>(view)->viewport()->mapFromGlobal(QCursor::pos())
                              : QPoint(-1, -1);

    // Avatar, name and the line under it.
    const auto paintPerson = [&](const QRect &area) {
        const int top = area.center().y() - kAvatar / 2;
        paintAvatar(p, QRect(area.left(), top, kAvatar, kAvatar), user.name, true);
        // The two lines of 20 and 18 make 38, which is 4 more than the avatar, so the block starts
        // 2 above it and stays centred beside it.
        const QRectF texts(area.left() + kAvatar + 12, top - 2, std::max(0, area.width() - kAvatar - 12), kAvatar + 4);
        drawText(p, QRectF(texts.left(), texts.top(), texts.width(), 20), user.name, nameStyle(), pal.ink);
        drawText(p, QRectF(texts.left(), texts.top() + 20, texts.width(), 18), subline(user), smallStyle(),
                 pal.inkMuted);
    };

    if (isWide()) {
        const Columns c = wideColumns(rect);
        paintPerson(c.person);
        drawText(p, c.login, loginName(user), cellStyle(), pal.inkSoft);
        drawText(p, c.role, roleText(user), cellStyle(), pal.inkSoft);
        drawText(p, c.permissions, user.permissionLabel(), permsStyle(), pal.ink, 2);
        drawText(p, c.lastLogin, tarihSaat(user.lastLoginAt), smallStyle(), pal.inkMuted);
        const int pillWidth = std::min(c.pill.width(), pillSize.width());
        paintPill(p, QRect(c.pill.left(), c.pill.center().y() - pillSize.height() / 2, pillWidth, pillSize.height()),
                  status, tone, pal);
        paintGhostButton(p, c.button, editLabel, hover && c.button.contains(mouse), pal);
        return;
    }

    const QRect inner = rect.adjusted(kRowInset, 0, -kRowInset, 0);
    int y = inner.top() + 16;
    // The pill gets at most half of the inner width; the person's area takes the rest less 12, so
    // it ends before the pill begins.
    const int pillWidth = std::min(pillSize.width(), inner.width() / 2);
    paintPerson(QRect(inner.left(), y, inner.width() - pillWidth - 12, kAvatar));
    paintPill(p,
              QRect(inner.right() - pillWidth + 1, y + (kAvatar - pillSize.height()) / 2, pillWidth, pillSize.height()),
              status, tone, pal);
    y += kAvatar + 10;
    const double line = permsStyle().lineHeight();
    // The box is two lines high even when the row was sized for one, so the text is aligned to the
    // top to stay right under the avatar.
    drawText(p, QRectF(inner.left(), y, inner.width(), line * 2),
             roleText(user) + QStringLiteral(" · ") + user.permissionLabel(), permsStyle(), pal.inkSoft, 2,
             Qt::AlignTop);
    const QRect button = buttonRect(rect, index);
    drawText(p, QRectF(inner.left(), button.top(), std::max(0, button.left() - inner.left() - 12), button.height()),
             QStringLiteral("Son giriş: ") + tarihSaat(user.lastLoginAt), smallStyle(), pal.inkMuted);
    paintGhostButton(p, button, editLabel, hover && button.contains(mouse), pal);
}

// --- screen ----------------------------------------------------------------------------------

UsersScreen::UsersScreen(std::shared_ptr<UsersRepository> repository, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_onLogout(onLogout)
{
    setObjectName(QStringLiteral("usersScreen"));
    // onLogout is needed a second time here, which is why the initialiser list copies it into
    // m_onLogout and does not move it.
    m_loadTask = new LmScreenTask(this, onLogout, LmScreenTask::Mode::Latest);

    m_page = new LmPage;
    m_page->setRefreshAction([this] { return refresh(); });
    m_states = new LmScreenStates(
        QStringLiteral("Kullanıcılar alınamadı"), [this] { load(); }, m_page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_states);

    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    m_page->addWidget(m_noticeBar);
    m_noticeGap = new QWidget;
    m_noticeGap->setFixedHeight(16);
    m_page->addWidget(m_noticeGap);

    auto *intro = new QWidget;
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(16);
    introRow->addWidget(new LmLabel(QStringLiteral("Çalışanlarınıza hesap açın, hangi bölümleri görebileceklerini "
                                                   "seçin."),
                                    LmText::style(14, 400, LmInk(LmRole::inkMuted), 1.45)),
                        1);
    auto *newUser = new LmButton(
        QStringLiteral("Yeni kullanıcı"), QStringLiteral("plus"),
        [this] { QCoro::connect(edit(std::nullopt), this, [] {}); }, LmButtonKind::brand, 40);
    newUser->setObjectName(QStringLiteral("newUser"));
    introRow->addWidget(newUser, 0, Qt::AlignVCenter);
    m_page->addWidget(intro);
    m_page->addSpacing(16);

    m_model = new UsersModel(this);
    m_list = new LmRowList(new UserRowDelegate);
    m_list->setObjectName(QStringLiteral("usersList"));
    m_list->setModel(m_model);
    connect(m_list, &LmRowList::buttonClicked, this,
            [this](int row) { QCoro::connect(edit(m_model->user(row)), this, [] {}); });
    auto *card = new LmCard(m_list);
    card->setObjectName(QStringLiteral("usersCard"));
    card->setClipsChildren(true);
    m_page->addWidget(card);
    m_page->contentLayout()->addStretch(1);
    connect(m_page, &LmPage::contentWidthChanged, this, [this](int width) {
        // After the page's own layout pass, so the new row height reaches it.
        QMetaObject::invokeMethod(
            this, [this, width] { m_list->setWide(width >= wideList); }, Qt::QueuedConnection);
    });

    render();
    load();
}

UsersScreen::~UsersScreen() = default;

bool UsersScreen::hasUnsavedInput() const
{
    return m_form && m_form->hasUnsavedInput();
}

void UsersScreen::load()
{
    // The request captures its own share of the repository and does not reach it through the
    // screen. A success clears the earlier error, and both outcomes end in render().
    m_loadTask->run([repository = m_repository] { return repository->list(); },
                    [this](QList<ManagedUser> users) {
                        m_users = std::move(users);
                        m_loaded = true;
                        m_error.reset();
                        render();
                    },
                    [this](const LmTaskError &error) {
                        // A failed reload keeps the list that is shown.
                        m_error = error.message;
                        render();
                    });
}

QCoro::Task<> UsersScreen::refresh()
{
    // The returned task carries no result: the list or the error reaches the page through the
    // callbacks in load().
    load();
    return lmUntilIdle(m_loadTask);
}

QCoro::Task<> UsersScreen::edit(std::optional<ManagedUser> user)
{
    // Only one form at a time. m_form turns null by itself once the dialog is deleted, and that
    // lets the next call through.
    if (m_form)
        co_return;
    QPointer<UsersScreen> self(this);
    auto *form = new UserForm(this, m_repository, std::move(user));
    m_form = form;
    // The slot writes through a shared pointer and not into the coroutine's frame, so its target
    // stays valid whichever of the two goes first.
    auto result = std::make_shared<std::optional<LmMessage>>();
    connect(form, &UserForm::closedWith, this, [result](const LmMessage &notice) { *result = notice; });
    auto closing = lmAwaitDialog(form);
    co_await closing;
    // The screen can be destroyed while the dialog is open, so self is checked before a member is
    // touched. An empty result means that the form closed without a save or delete, and then the
    // notice and the list stay as they are.
    if (!self || !*result)
        co_return;
    setNotice(**result);
    load();
}

void UsersScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    render();
}

void UsersScreen::render()
{
    // When the page is not to be shown, its widgets are left alone; the state stays in the members
    // and reaches them with a later render().
    if (!m_states->showFor(m_loaded, m_error))
        return;
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeBar->setVisible(m_notice.has_value());
    m_noticeGap->setVisible(m_notice.has_value());
    // This also runs when only the notice changed, so showing or closing a notice resets the model
    // too.
    m_model->setUsers(m_users);
}

} // namespace lumora
