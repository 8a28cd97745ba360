#include "features/shell/shell_parts.h"

#include "features/shell/shell_look.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {
const QColor brand(0x5B, 0x4B, 0xFF);
} // namespace

// ---- ShellLink ---------------------------------------------------------------------------------

ShellLink::ShellLink(MenuItem item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
{
    setObjectName(QStringLiteral("link-") + m_item.id);
    setText(m_item.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_item.label);
}

void ShellLink::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void ShellLink::setBadge(int count)
{
    if (count == m_badge)
        return;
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
    const ShellPalette lm = shellPalette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_current) {
        p.setPen(QPen(lm.line, 1));
        p.setBrush(lm.surface);
        p.drawRoundedRect(box, 14, 14);
    } else if (m_hover || hasFocus()) {
        QColor hover = lm.line;
        hover.setAlpha(90);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(box, 14, 14);
    }

    const int iconSize = 20;
    const QRect iconRect(14, (height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(iconRect, shellIcon(m_item.icon, iconSize, m_current ? brand : lm.inkMuted, devicePixelRatioF()));

    int right = width() - 12;
    if (m_badge > 0) {
        QFont badgeFont = shellFont(11.5, 600);
        const QString number = QString::number(m_badge);
        const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(number);
        const int w = qMax(22, textWidth + 14);
        const QRect pill(right - w, (height() - 22) / 2, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(brand);
        p.drawRoundedRect(pill, 11, 11);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, number);
        right = pill.left() - 8;
    }

    QFont font = shellFont(14.5, m_current ? 600 : 500);
    p.setFont(font);
    p.setPen(m_current ? lm.ink : lm.inkSoft);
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
    layout->setContentsMargins(16, 22, 16, 16);
    layout->setSpacing(0);

    auto *logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(8, 0, 0, 0);
    logoRow->addWidget(shellLogo(30));
    logoRow->addStretch(1);
    layout->addLayout(logoRow);
    layout->addSpacing(22);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sidebarMenu"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *menuBox = new QWidget;
    menuBox->setAutoFillBackground(false);
    auto *menuLayout = new QVBoxLayout(menuBox);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(2);
    for (const MenuGroup &group : menu) {
        if (!group.title.isEmpty()) {
            menuLayout->addSpacing(16);
            auto *title = new QLabel(turkishUpper(group.title));
            title->setObjectName(QStringLiteral("groupTitle"));
            title->setContentsMargins(14, 0, 0, 6);
            m_groupTitles.append(title);
            menuLayout->addWidget(title);
        }
        for (const MenuItem &item : group.items) {
            auto *link = new ShellLink(item);
            connect(link, &QAbstractButton::clicked, this, [this, id = item.id] { Q_EMIT linkClicked(id); });
            m_links.append(link);
            menuLayout->addWidget(link);
        }
    }
    menuLayout->addStretch(1);
    scroll->setWidget(menuBox);
    layout->addWidget(scroll, 1);
    layout->addSpacing(12);

    // User card: avatar, name over business name, sign-out.
    m_userCard = new QWidget;
    m_userCard->setObjectName(QStringLiteral("userCard"));
    m_userCard->setAttribute(Qt::WA_StyledBackground);
    auto *card = new QHBoxLayout(m_userCard);
    card->setContentsMargins(12, 12, 8, 12);
    card->setSpacing(10);
    card->addWidget(shellAvatar(user.name(), 38));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = new ElidedLabel(user.name());
    m_name->setObjectName(QStringLiteral("userName"));
    m_business = new ElidedLabel(user.businessName());
    m_business->setObjectName(QStringLiteral("userBusiness"));
    names->addWidget(m_name);
    names->addWidget(m_business);
    card->addLayout(names, 1);
    m_logout = shellIconButton(QStringLiteral("log-out"), 18, QStringLiteral("Çıkış yap"));
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    connect(m_logout, &QToolButton::clicked, this, &ShellSidebar::logoutClicked);
    card->addWidget(m_logout);
    layout->addWidget(m_userCard);

    m_updateSlot = new QWidget;
    m_updateSlot->setObjectName(QStringLiteral("updateSlot"));
    auto *slotLayout = new QVBoxLayout(m_updateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_updateSlot);

    restyle();
}

void ShellSidebar::setCurrent(const QString &id)
{
    for (ShellLink *link : std::as_const(m_links))
        link->setCurrent(link->item().id == id);
}

void ShellSidebar::setBadge(int count)
{
    if (ShellLink *works = link(section::isler))
        works->setBadge(count);
}

void ShellSidebar::setDrawerLook(bool drawer)
{
    m_drawer = drawer;
    update();
}

ShellLink *ShellSidebar::link(const QString &id) const
{
    for (ShellLink *link : m_links) {
        if (link->item().id == id)
            return link;
    }
    return nullptr;
}

void ShellSidebar::paintEvent(QPaintEvent *)
{
    const ShellPalette lm = shellPalette(this);
    QPainter p(this);
    p.fillRect(rect(), m_drawer ? lm.surface : lm.surfaceAlt);
    if (!m_drawer)
        p.fillRect(QRect(width() - 1, 0, 1, height()), lm.line);
}

void ShellSidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void ShellSidebar::restyle()
{
    const ShellPalette lm = shellPalette(this);
    for (QLabel *title : std::as_const(m_groupTitles)) {
        QFont f = shellFont(11.5, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        title->setFont(f);
        setLabelColor(title, lm.inkMuted);
    }
    m_name->setFont(shellFont(14, 600));
    setLabelColor(m_name, lm.ink);
    m_business->setFont(shellFont(12.5, 400));
    setLabelColor(m_business, lm.inkMuted);
    m_userCard->setStyleSheet(QStringLiteral("#userCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                  .arg(lm.surface.name(), lm.line.name()));
    setIconButton(m_logout, QStringLiteral("log-out"), 18, QStringLiteral("Çıkış yap"));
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
    layout()->addWidget(sidebar);
    sidebar->show();
}

ShellDrawer::ShellDrawer(QWidget *parent)
    : QWidget(parent)
    , m_panel(new QWidget(this))
{
    setObjectName(QStringLiteral("drawer"));
    m_panel->setObjectName(QStringLiteral("drawerPanel"));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ShellDrawer::openWith(QWidget *sidebar)
{
    m_panel->layout()->addWidget(sidebar);
    sidebar->show();
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(0, 0, 290, height());
    show();
    raise();
    auto *slide = new QPropertyAnimation(m_panel, "pos", this);
    slide->setDuration(180);
    slide->setStartValue(QPoint(-290, 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShellDrawer::release()
{
    hide();
}

void ShellDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
}

void ShellDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        hide();
}

void ShellDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_panel->setGeometry(m_panel->x(), 0, 290, height());
}

// ---- ElidedLabel -------------------------------------------------------------------------------

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect();
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

// ---- small pieces ------------------------------------------------------------------------------

QToolButton *shellIconButton(const QString &icon, int size, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    setIconButton(button, icon, size, tooltip);
    return button;
}

void setIconButton(QToolButton *button, const QString &icon, int size, const QString &tooltip)
{
    const ShellPalette lm = shellPalette(button);
    button->setIcon(QIcon(shellIcon(icon, size, icon == QLatin1String("log-out") ? lm.inkMuted : lm.ink,
                                    button->devicePixelRatioF())));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setProperty("lmIcon", icon);
}

void styleHeaderTexts(QLabel *business, QLabel *title, bool wide)
{
    const ShellPalette lm = shellPalette(title);
    business->setFont(shellFont(12.5, 500));
    setLabelColor(business, lm.inkMuted);
    title->setFont(shellHeadingFont(wide ? 28 : 22));
    setLabelColor(title, lm.ink);
}

void showShellSnack(QWidget *over, const QString &text)
{
    shellSnack(over, text);
}

} // namespace lumora
