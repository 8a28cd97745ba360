/*
 * Builds the widgets of the start page and hands them out as plain QWidget pointers, so the
 * classes behind them stay private to the anonymous namespace. Each factory at the end creates a
 * widget without a parent, which the caller has to place in a layout or delete. Widgets passed in,
 * such as a panel's body or a row's trailing part, become children of the new widget and are
 * deleted with it. Callbacks travel by move into the button that calls them, and an empty one
 * means that there is no link or that the row does not react.
 */
#include "features/dashboard/presentation/dashboard_parts.h"

#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

namespace {

// A flat text button in the brand colour ("Tümü →").
class TextLink : public QAbstractButton
{
public:
    // `action` is called without a check, and calling an empty std::function throws, so it must be
    // set; Panel creates a link only after testing its own. The hover attribute makes Qt repaint
    // when the pointer enters or leaves, which the background in paintEvent depends on.
    TextLink(const QString &text, std::function<void()> action, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(text);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        LmClickCursor::apply(this);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    QSize sizeHint() const override
    {
        // Measured with the same font that paintEvent sets, so the text fits. The extra 24 leaves
        // 12 on each side, because the text is drawn centred.
        const QFontMetrics fm(style().font());
        return {fm.horizontalAdvance(text()) + 24, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.infoBg);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        p.setFont(style().font());
        // The brand colour is too dark to read on the dark surface; its light tone stands in.
        p.setPen(pal.isDark() ? pal.infoFg : LmColors::brand);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static LmTextStyle style() { return LmText::style(14, 600); }
};

// A card of the page: its title, an optional muted subtitle, an optional "Tümü →" on the right,
// then its content.
class Panel : public LmCard
{
public:
    // `body` must not be null, since it is given a new parent unconditionally. An empty subtitle
    // adds neither a label nor its spacing, and an empty `link` leaves the titles the whole header
    // width.
    Panel(const QString &name, const QString &title, const QString &subtitle, std::function<void()> link, QWidget *body)
        : LmCard(nullptr, 22)
    {
        setObjectName(name);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(10);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        auto *titleText = new LmLabel(title, LmText::heading(18, LmRole::ink), this);
        titleText->setObjectName(QStringLiteral("panelTitle"));
        titles->addWidget(titleText);
        if (!subtitle.isEmpty()) {
            titles->addSpacing(2);
            auto *sub = new LmLabel(subtitle, LmText::style(13.5, 400, LmRole::inkMuted), this);
            sub->setObjectName(QStringLiteral("panelSubtitle"));
            titles->addWidget(sub);
        }
        // The stretch of 1 gives the titles all the spare width, which pushes the link to the
        // right end.
        header->addLayout(titles, 1);
        if (link) {
            auto *all = new TextLink(QStringLiteral("Tümü →"), std::move(link), this);
            all->setObjectName(QStringLiteral("worksLink"));
            header->addWidget(all, 0, Qt::AlignTop);
        }
        contentLayout()->addLayout(header);
        contentLayout()->addSpacing(14);
        body->setParent(this);
        contentLayout()->addWidget(body);
        setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    }
};

// One figure: icon in its box, label, the value large, and a coloured text with a muted suffix.
class Stat : public LmCard
{
public:
    Stat(const QString &name, const QString &icon, const QString &label, const QString &value, const QString &colored,
         LmInk coloredInk, const QString &suffix, std::optional<LmInk> boxFill, LmInk iconColor)
        : LmCard(nullptr, 16)
    {
        setObjectName(name);
        auto *l = contentLayout();
        l->addWidget(new LmIconBox(icon, 42, boxFill, iconColor, this), 0, Qt::AlignLeft);
        l->addSpacing(14);
        l->addWidget(new LmLabel(label, LmText::style(13.5, 500, LmRole::inkMuted), this));
        l->addSpacing(2);
        auto *valueText = new LmLabel(value, LmText::heading(30, LmRole::ink), this);
        valueText->setObjectName(QStringLiteral("statValue"));
        valueText->setShrinkToFit(true);
        // The fixed height reserves the same room for every value, so a long one does not push the
        // caption down.
        valueText->setFixedHeight(38);
        l->addWidget(valueText);
        l->addSpacing(4);
        const LmTextStyle caption = LmText::style(13, 400, LmRole::inkMuted, 1.45);
        auto *captionText = new LmLabel({}, caption, this);
        captionText->setObjectName(QStringLiteral("statCaption"));
        // Both parts go into one label so that they flow as one text in two colours. No space is
        // put between them here.
        std::vector<LmSpan> spans{{colored, caption.withColor(coloredInk)}};
        if (!suffix.isEmpty())
            spans.push_back({suffix, caption});
        captionText->setSpans(std::move(spans));
        l->addWidget(captionText);
        // Takes up the spare height when the card is taller than its content, keeping the content
        // at the top.
        l->addStretch(1);
        setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    }
};

// A row that is a button in every case but reacts only when it was given a callback. Its child
// widgets show the content; the row itself paints just the highlight behind them.
class WorkRow : public QAbstractButton
{
public:
    // `m_clickable` is set from `onOpen` before the callback is moved into the click handler.
    // Later code must test the flag, because the moved-from function no longer tells whether a
    // callback was given.
    WorkRow(std::int64_t id, const QString &customerName, const QString &subtitle, const DashboardRowLook &look,
            QWidget *trailing, std::function<void(std::int64_t)> onOpen)
        : m_clickable(static_cast<bool>(onOpen))
    {
        setObjectName(look.key);
        if (!look.accessibleName.isEmpty())
            setAccessibleName(look.accessibleName);
        setAttribute(Qt::WA_Hover, m_clickable);
        if (m_clickable) {
            setFocusPolicy(Qt::StrongFocus);
            LmClickCursor::apply(this);
            connect(this, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen), id] { onOpen(id); });
        } else {
            setFocusPolicy(Qt::NoFocus);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(new LmAvatar(customerName, 34, false, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new LmLabel(customerName, LmText::style(14.5, 600, LmRole::ink), this);
        name->setElide(true);
        if (!look.nameKey.isEmpty())
            name->setObjectName(look.nameKey);
        texts->addWidget(name);
        const LmTextStyle subStyle = LmText::style(13, 400, look.late ? LmInk(LmRole::errFg) : LmInk(LmRole::inkMuted));
        auto *sub = new LmLabel(subtitle, subStyle, this);
        sub->setObjectName(look.subtitleKey);
        // Rounded up, plus one spare pixel, so that the second line is not cut: a line height of
        // 18.85 gives ceil(37.7) + 1 = 39.
        sub->setMaximumHeight(int(std::ceil(2 * subStyle.lineHeight())) + 1); // two lines at most
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        if (trailing) {
            // The layout already puts its own spacing of 12 before the trailing widget, so only
            // the difference is added: the default gap of 10 adds -2, a gap of 20 adds 8.
            if (look.trailingGap != row->spacing())
                row->addSpacing(look.trailingGap - row->spacing());
            trailing->setParent(this);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    }
    bool isClickable() const { return m_clickable; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A row without a callback never shows a highlight, so it does not look as if it could be
        // pressed.
        if (!m_clickable || !(underMouse() || hasFocus() || isDown()))
            return;
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Focus alone decides the outline and being pressed alone decides the fill, so a focused
        // row that is held down shows both.
        p.setPen(hasFocus() ? QPen(LmColors::brand, 1.5) : Qt::NoPen);
        p.setBrush(isDown() ? pal.line : pal.mutedBg);
        // The inset is half the pen width of 1.5, which keeps the whole outline inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    }
    // Return and Enter open the work as a click does; other keys go to QAbstractButton, which
    // handles Space.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // QAbstractButton ignores a mouse press for which this returns false, so a press on a row
    // without a callback passes on to the parent widget.
    bool hitButton(const QPoint &pos) const override { return m_clickable && rect().contains(pos); }

private:
    bool m_clickable;
};

// Keeps the order of `children`, none of which may be null; the layout makes them children of the
// box. An empty list gives an empty box.
QWidget *rows(const QString &name, const QList<QWidget *> &children)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QWidget *child : children)
        column->addWidget(child);
    box->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    return box;
}

// A block of the page's own height, so the spinner and the failure sit in its middle.
class CentredBlock : public QWidget
{
public:
    explicit CentredBlock(QWidget *child, const QString &name)
    {
        setObjectName(name);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // This stretch and the equal one after the child share the spare height, which centres the
        // child vertically.
        l->addStretch(1);
        l->addWidget(child, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
};

// The greeting with its buttons at the right end; the buttons wrap under the text when the text
// would be left too little room.
class HelloLayout : public LmItemLayout
{
public:
    using LmItemLayout::LmItemLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // A layout has to name a size before its width is known, so the height is worked out for the
    // page's wide width.
    QSize sizeHint() const override { return {DashboardPage::wideWidth, heightForWidth(DashboardPage::wideWidth)}; }
    // Sets no lower limit on the width, so the box can become narrow enough for the buttons to
    // wrap.
    QSize minimumSize() const override { return {0, 0}; }
    // With buttons 200 wide the two stand side by side from 320 + 16 + 200 = 536 on; at 535 the
    // text would get 319, so the buttons wrap.
    static constexpr int minTextWidth = 320;
    static constexpr int gap = 16;

protected:
    // Returns the height needed for the width of `rect` and moves the items only when `apply` is
    // set. Measuring and placing share each branch, so a changed distance must go into both the
    // geometry and the returned height. The first item is the text and the second, if there is
    // one, the buttons.
    int arrange(const QRect &rect, bool apply) const override
    {
        if (m_items.isEmpty())
            return 0;
        QLayoutItem *text = m_items[0];
        QLayoutItem *buttons = m_items.size() > 1 ? m_items[1] : nullptr;
        // A hidden widget's layout item counts as empty, so hiding the buttons gives the text the
        // full width.
        if (!buttons || buttons->isEmpty()) {
            const int h = itemHeight(text, rect.width());
            if (apply)
                text->setGeometry(QRect(rect.x(), rect.y(), rect.width(), h));
            return h;
        }
        const QSize b = buttons->sizeHint();
        const int textWidth = rect.width() - b.width() - gap;
        if (textWidth >= minTextWidth) {
            const int th = itemHeight(text, textWidth);
            const int h = std::max(th, b.height());
            if (apply) {
                // The lower of the two is centred against the taller: text 60 high beside buttons
                // 40 high gives h = 60, with the text at the top and the buttons 10 below it.
                text->setGeometry(QRect(rect.x(), rect.y() + (h - th) / 2, textWidth, th));
                buttons->setGeometry(
                    QRect(rect.right() + 1 - b.width(), rect.y() + (h - b.height()) / 2, b.width(), b.height()));
            }
            return h;
        }
        const int th = itemHeight(text, rect.width());
        if (apply) {
            text->setGeometry(QRect(rect.x(), rect.y(), rect.width(), th));
            buttons->setGeometry(QRect(rect.x(), rect.y() + th + 14, std::min(b.width(), rect.width()), b.height()));
        }
        return th + 14 + b.height();
    }
};

} // namespace

QWidget *dashboardPanel(const QString &name, const QString &title, const QString &subtitle, std::function<void()> link,
                        QWidget *body)
{
    return new Panel(name, title, subtitle, std::move(link), body);
}

QWidget *dashboardStat(const QString &name, const QString &icon, const QString &label, const QString &value,
                       const QString &colored, LmInk coloredInk, const QString &suffix, std::optional<LmInk> boxFill,
                       LmInk iconColor)
{
    return new Stat(name, icon, label, value, colored, coloredInk, suffix, boxFill, iconColor);
}

QWidget *dashboardWorkRow(const WorkSummary &work, const QString &subtitle, bool late, QWidget *trailing,
                          std::function<void(std::int64_t)> onOpen)
{
    DashboardRowLook look;
    look.key = QStringLiteral("dashboardWork-%1").arg(work.id);
    look.nameKey = QStringLiteral("workName");
    look.subtitleKey = late ? QStringLiteral("workSubtitleLate") : QStringLiteral("workSubtitle");
    look.late = late;
    return dashboardRow(work.id, work.customerName, subtitle, look, trailing, std::move(onOpen));
}

QWidget *dashboardRow(std::int64_t id, const QString &customerName, const QString &subtitle,
                      const DashboardRowLook &look, QWidget *trailing, std::function<void(std::int64_t)> onOpen)
{
    return new WorkRow(id, customerName, subtitle, look, trailing, std::move(onOpen));
}

QWidget *dashboardRows(const QString &name, const QList<QWidget *> &children)
{
    return rows(name, children);
}

QWidget *dashboardCentred(QWidget *child, const QString &name)
{
    return new CentredBlock(child, name);
}

QWidget *dashboardHello(QWidget *text, QWidget *buttons)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("hello"));
    auto *layout = new HelloLayout(box);
    layout->addWidget(text);
    if (buttons)
        layout->addWidget(buttons);
    box->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    return box;
}

} // namespace lumora
