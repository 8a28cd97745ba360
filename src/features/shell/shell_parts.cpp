/*
 * Draws and wires the navigation column and its two possible homes. A click on a link travels up
 * as the sidebar's signal carrying the section id; the current section and the badge come back
 * down through setters, so the links never change section by themselves. One sidebar widget is
 * meant to move between the dock and the drawer, each of which takes it over by adding it to its
 * own layout. Moving it keeps its links, badge and scroll position, but hides it, so the new
 * holder has to show it again.
 */
#include "features/shell/shell_parts.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora {

// ---- ShellLink ---------------------------------------------------------------------------------

ShellLink::ShellLink(MenuItem item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
{
    // The id makes each link findable by name: "isler" becomes "link-isler". The parameter has
    // been moved from by now, so `m_item` is read instead.
    setObjectName(QStringLiteral("link-") + m_item.id);
    setText(m_item.label);
    // The keyboard can reach the link, but a click does not focus it; otherwise the focus
    // highlight in paintEvent() would stay behind after the mouse has left.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_item.label);
    LmClickCursor::apply(this);
}

void ShellLink::setCurrent(bool current)
{
    // The sidebar calls this on each link at every section change, so only those whose state flips
    // are repainted.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void ShellLink::setBadge(int count)
{
    if (count == m_badge)
        return;
    // Zero or less hides the badge, as paintEvent() draws it only for positive counts.
    m_badge = count;
    update();
}

QSize ShellLink::sizeHint() const
{
    return {220, 44};
}

void ShellLink::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ShellLink::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ShellLink::paintEvent(QPaintEvent *)
{
    const LmPalette &lm = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp under
    // antialiasing and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_current) {
        p.setPen(QPen(lm.line, 1));
        p.setBrush(lm.surface);
        p.drawRoundedRect(box, 14, 14);
    } else if (m_hover || hasFocus()) {
        QColor hover = lm.line;
        hover.setAlphaF(0.45);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(box, 14, 14);
    }

    const int iconSize = 20;
    const QRect iconRect(14, (height() - iconSize) / 2, iconSize, iconSize);
    LmIcon::paint(p, iconRect, m_item.icon, m_current ? LmColors::brand : lm.inkMuted);

    // The right limit of the label, moved left when a badge takes room. At width 220 it starts at
    // 208; a badge 29 wide begins at 179 and leaves the limit at 171.
    int right = width() - 12;
    if (m_badge > 0) {
        const QFont badgeFont = LmText::style(11.5, 600).font();
        const QString number = QString::number(m_badge);
        // The minimum equals the pill's height, so a single digit sits in a circle and longer
        // numbers widen it.
        const int w = qMax(22, QFontMetrics(badgeFont).horizontalAdvance(number) + 14);
        const QRect pill(right - w, (height() - 22) / 2, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(LmColors::brand);
        p.drawRoundedRect(pill, 11, 11);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, number);
        right = pill.left() - 8;
    }

    const QFont font = LmText::style(14.5, m_current ? 600 : 500).font();
    p.setFont(font);
    p.setPen(m_current ? lm.ink : lm.inkSoft);
    // QRect::right() is the last pixel inside, here 33, so the text starts at 46. With the limit
    // at 208 it has 162 pixels, with 171 only 125, and is elided to fit.
    const QRect textRect(iconRect.right() + 13, 0, right - iconRect.right() - 13, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(m_item.label, Qt::ElideRight, textRect.width()));
}

// ---- ShellSidebar ------------------------------------------------------------------------------

ShellSidebar::ShellSidebar(const AuthUser &user, const QList<MenuGroup> &menu, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 16);
    layout->setSpacing(0);

    auto *logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(10, 0, 0, 0);
    logoRow->addWidget(new LmLogo(30));
    logoRow->addStretch(1);
    layout->addLayout(logoRow);
    layout->addSpacing(24);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sidebarMenu"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lmSeeThrough(scroll);
    auto *menuBox = new QWidget;
    auto *menuLayout = new QVBoxLayout(menuBox);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(2);
    for (const MenuGroup &group : menu) {
        // A group without a title gets neither heading nor extra gap, so its links follow straight
        // on.
        if (!group.title.isEmpty()) {
            menuLayout->addSpacing(18);
            auto *title = new LmLabel(turkishUpper(group.title),
                                      LmText::style(11.5, 600, LmInk(LmRole::inkMuted), std::nullopt, 0.5));
            title->setObjectName(QStringLiteral("groupTitle"));
            title->setElide(true);
            m_groupTitles.append(title);
            auto *titleRow = new QHBoxLayout;
            titleRow->setContentsMargins(14, 0, 0, 6);
            titleRow->addWidget(title);
            menuLayout->addLayout(titleRow);
        }
        for (const MenuItem &item : group.items) {
            auto *link = new ShellLink(item);
            // The id is copied into the lambda because `item` refers to the menu passed in, which
            // may be gone when the click comes.
            connect(link, &QAbstractButton::clicked, this, [this, id = item.id] { Q_EMIT linkClicked(id); });
            m_links.append(link);
            menuLayout->addWidget(link);
        }
    }
    // Takes the spare height, so a short menu stays at the top instead of spreading out.
    menuLayout->addStretch(1);
    scroll->setWidget(menuBox);
    menuBox->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(scroll, 1);
    layout->addSpacing(12);

    // The user: avatar, name over business name, sign-out.
    auto *userCard = new ShellUserCard;
    auto *card = new QHBoxLayout(userCard);
    card->setContentsMargins(12, 12, 8, 12);
    card->setSpacing(10);
    card->addWidget(new LmAvatar(user.name(), 38));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *name = new LmLabel(user.name(), LmText::style(14, 600, LmInk(LmRole::ink)));
    name->setObjectName(QStringLiteral("userName"));
    name->setElide(true);
    auto *business = new LmLabel(user.businessName(), LmText::style(12.5, 400, LmInk(LmRole::inkMuted)));
    business->setObjectName(QStringLiteral("userBusiness"));
    business->setElide(true);
    // Kept so that setBusinessName() can change the text without rebuilding the card.
    m_business = business;
    names->addStretch(1);
    names->addWidget(name);
    names->addWidget(business);
    names->addStretch(1);
    card->addLayout(names, 1);
    auto *logout
        = new LmIconButton(QStringLiteral("log-out"), 18, QStringLiteral("Çıkış yap"), LmInk(LmRole::inkMuted));
    logout->setObjectName(QStringLiteral("logoutButton"));
    connect(logout, &QAbstractButton::clicked, this, &ShellSidebar::logoutClicked);
    card->addWidget(logout);
    layout->addWidget(userCard);

    // The update tile is put here by whoever owns it.
    m_updateSlot = new QWidget;
    m_updateSlot->setObjectName(QStringLiteral("updateSlot"));
    auto *slotLayout = new QVBoxLayout(m_updateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_updateSlot);
}

void ShellSidebar::setCurrent(const QString &id)
{
    // An id that matches no link leaves none highlighted.
    for (ShellLink *link : std::as_const(m_links))
        link->setCurrent(link->item().id == id);
}

void ShellSidebar::setBadge(int count)
{
    // The menu may lack this entry, in which case the count is dropped.
    if (ShellLink *works = link(section::isler))
        works->setBadge(count);
}

void ShellSidebar::setBusinessName(const QString &name)
{
    m_business->setText(name);
}

void ShellSidebar::setDrawerLook(bool drawer)
{
    m_drawer = drawer;
    update();
}

ShellLink *ShellSidebar::link(const QString &id) const
{
    // Gives the first match, or null for an id not in the menu, so callers must test the result.
    for (ShellLink *link : m_links) {
        if (link->item().id == id)
            return link;
    }
    return nullptr;
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    const LmPalette &lm = LmContext::lm(this);
    QPainter p(this);
    p.fillRect(rect(), m_drawer ? lm.surface : lm.surfaceAlt);
    // Only the docked sidebar borders on the body; this one-pixel column separates them.
    if (!m_drawer)
        p.fillRect(QRect(width() - 1, 0, 1, height()), lm.line);
}

ShellUserCard::ShellUserCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("userCard"));
}

void ShellUserCard::paintEvent(QPaintEvent *)
{
    LmCard::paintFace(this, 16);
}

// ---- SidebarDock and ShellDrawer ---------------------------------------------------------------

SidebarDock::SidebarDock(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarDock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SidebarDock::hold(QWidget *sidebar)
{
    // addWidget() takes the sidebar out of its previous parent and layout, which hides it; without
    // the show() below the dock would stay empty.
    layout()->addWidget(sidebar);
    sidebar->show();
}

ShellDrawer::ShellDrawer(QWidget *parent)
    : QWidget(parent)
    , m_panel(new QWidget(this))
{
    setObjectName(QStringLiteral("drawer"));
    setProperty("lmOverlay", true); // over the whole shell while open
    // The panel is placed by hand rather than by a layout of the drawer, which would fight the
    // slide animation over its position.
    m_panel->setObjectName(QStringLiteral("drawerPanel"));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ShellDrawer::park(QWidget *sidebar)
{
    // Hides the whole drawer and leaves the sidebar inside it, ready for openWith().
    hide();
    m_panel->layout()->addWidget(sidebar);
}

void ShellDrawer::openWith(QWidget *sidebar)
{
    // Parking first also hides a drawer that is already open, so it starts again from a known
    // state.
    park(sidebar);
    sidebar->show();
    // The drawer must fill its parent before the panel is sized, since the panel takes its height
    // from it.
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(0, 0, panelWidth, height());
    show();
    // Siblings created later would otherwise lie above the drawer.
    raise();
    auto *slide = new QPropertyAnimation(m_panel, "pos", this);
    slide->setDuration(200);
    // Starts just outside the left edge, at x = -290, and ends flush at 0.
    slide->setStartValue(QPoint(-panelWidth, 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // The animation deletes itself when done, so no pointer to it is kept.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShellDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at 102 of 255, or 40 %, dims what lies behind; the panel is a child and is painted on
    // top.
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
}

void ShellDrawer::mousePressEvent(QMouseEvent *event)
{
    // With the panel fully open, a press at x = 295 closes the drawer and one at x = 100 does not.
    // Closing only hides it; the sidebar stays in the panel.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        hide();
}

void ShellDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the current x, so a resize during the slide does not make the panel jump to its end
    // position.
    m_panel->setGeometry(m_panel->x(), 0, panelWidth, height());
}

} // namespace lumora
