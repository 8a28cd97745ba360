#pragma once

#include "features/auth/domain/auth_user.h"
#include "features/shell/menu_items.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace lumora {

// One entry of the sidebar menu.
class ShellLink : public QAbstractButton
{
    Q_OBJECT

public:
    ShellLink(MenuItem item, QWidget *parent = nullptr);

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
    void setDrawerLook(bool drawer);
    ShellLink *link(const QString &id) const;
    QWidget *updateSlot() const { return m_updateSlot; }

Q_SIGNALS:
    void linkClicked(const QString &id);
    void logoutClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QList<ShellLink *> m_links;
    QList<QLabel *> m_groupTitles;
    QWidget *m_userCard = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_business = nullptr;
    QToolButton *m_logout = nullptr;
    QWidget *m_updateSlot = nullptr;
    bool m_drawer = false;
};

// Holds the sidebar at the left of a wide window.
class SidebarDock : public QWidget
{
public:
    explicit SidebarDock(QWidget *parent = nullptr);
    void hold(QWidget *sidebar);
};

// The sidebar sliding in over a narrow window, with a dimmed backdrop that closes it.
class ShellDrawer : public QWidget
{
public:
    explicit ShellDrawer(QWidget *parent);
    void openWith(QWidget *sidebar);
    void release();
    QWidget *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_panel;
};

// One line of text cut with an ellipsis.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

QToolButton *shellIconButton(const QString &icon, int size, const QString &tooltip);
void setIconButton(QToolButton *button, const QString &icon, int size, const QString &tooltip);
void styleHeaderTexts(QLabel *business, QLabel *title, bool wide);
void showShellSnack(QWidget *over, const QString &text);

} // namespace lumora
