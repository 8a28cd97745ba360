#pragma once

#include "features/auth/domain/auth_user.h"
#include "features/shell/menu_items.h"

#include <QAbstractButton>
#include <QWidget>

namespace lumora {

class LmIconButton;
class LmLabel;

// One entry of the sidebar menu: icon, label and, for the works, the in-progress badge.
class ShellLink : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ShellLink(MenuItem item, QWidget *parent = nullptr);

    const MenuItem &item() const { return m_item; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setBadge(int count);
    int badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    MenuItem m_item;
    bool m_current = false;
    bool m_hover = false;
    int m_badge = 0;
};

// Logo, menu, user card and the slot for the update tile.
class ShellSidebar : public QWidget
{
    Q_OBJECT

public:
    ShellSidebar(const AuthUser &user, const QList<MenuGroup> &menu, QWidget *parent = nullptr);

    void setCurrent(const QString &id);
    void setBadge(int count);
    void setBusinessName(const QString &name);
    // Filled with `surface` in the drawer, `surfaceAlt` with a right border when docked.
    void setDrawerLook(bool drawer);
    ShellLink *link(const QString &id) const;
    QList<LmLabel *> groupTitles() const { return m_groupTitles; }
    QWidget *updateSlot() const { return m_updateSlot; }

Q_SIGNALS:
    void linkClicked(const QString &id);
    void logoutClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ShellLink *> m_links;
    QList<LmLabel *> m_groupTitles;
    QWidget *m_updateSlot = nullptr;
    LmLabel *m_business = nullptr;
    bool m_drawer = false;
};

// The rounded box of the signed-in user at the foot of the sidebar.
class ShellUserCard : public QWidget
{
public:
    explicit ShellUserCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Holds the sidebar at the left of a wide window.
class SidebarDock : public QWidget
{
public:
    explicit SidebarDock(QWidget *parent = nullptr);
    void hold(QWidget *sidebar);
};

// The sidebar sliding in over a narrow window, over a dimmed backdrop that closes it.
class ShellDrawer : public QWidget
{
public:
    explicit ShellDrawer(QWidget *parent);
    void park(QWidget *sidebar);
    void openWith(QWidget *sidebar);
    QWidget *panel() const { return m_panel; }
    static constexpr int panelWidth = 290;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_panel;
};

} // namespace lumora
