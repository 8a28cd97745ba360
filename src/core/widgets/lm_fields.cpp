/*
 * Provides the parts around form input: capitalising typed names, a coloured notice bar, a
 * labelled wrapper for a control and a compact height for line edits. LmNotice takes its icon and
 * ink from the message's tone through two helpers, which the constructor and setMessage() share so
 * that both give the same look. LmField builds its column once, and setHelp() later adjusts that
 * column in place.
 */
#include "core/widgets/lm_fields.h"
#include "core/widgets/lm_field_height.h"

#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_text.h"

#include "core/format/format.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace lumora {

void lmCapitaliseWords(QLineEdit *edit)
{
    // textEdited reports only the user's edits, so the setText() below does not call this handler
    // again. setText() also moves the cursor to the end, which would disturb typing in the middle
    // of a name; hence the saved position.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString fixed = capitaliseWords(text);
        if (fixed != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(fixed);
            edit->setCursorPosition(cursor);
        }
    });
}

// --- LmNotice --------------------------------------------------------------------------------

namespace {
// Warnings and errors share the alert icon; info and muted leave the switch and get the message
// icon, as noticeInk() gives both the info colour.
QString noticeIcon(LmTone tone)
{
    switch (tone) {
    case LmTone::warn:
    case LmTone::err:
        return QStringLiteral("alert");
    case LmTone::ok:
        return QStringLiteral("check");
    case LmTone::info:
    case LmTone::muted:
        break;
    }
    return QStringLiteral("message");
}

// A theme-following colour for a tone's foreground.
LmInk noticeInk(LmTone tone)
{
    switch (tone) {
    case LmTone::warn:
        return LmRole::warnFg;
    case LmTone::ok:
        return LmRole::okFg;
    case LmTone::err:
        return LmRole::errFg;
    case LmTone::info:
    case LmTone::muted:
        break;
    }
    return LmRole::infoFg;
}
} // namespace

LmNotice::LmNotice(const LmMessage &message, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    constexpr const LmNoticeMetrics &m = LmMetrics::notice;
    setObjectName(QStringLiteral("noticeBar"));
    setMinimumHeight(m.minHeight);
    auto *row = new QHBoxLayout(this);
    // Without a close handler the bar gets no button and keeps the same padding on both sides.
    row->setContentsMargins(m.paddingX, m.paddingY, onClose ? m.closeRight : m.paddingX, m.paddingY);
    row->setSpacing(0);
    m_icon = new LmIcon(noticeIcon(message.tone), m.icon, noticeInk(message.tone), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(m.iconGap);
    m_text = new LmLabel(message.text, m.text(noticeInk(message.tone)), this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    if (onClose) {
        m_close
            = new LmIconButton(QStringLiteral("x"), m.close, QStringLiteral("Kapat"), noticeInk(message.tone), this);
        m_close->setObjectName(QStringLiteral("noticeClose"));
        connect(m_close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        row->addSpacing(m.closeGap);
        row->addWidget(m_close, 0, Qt::AlignVCenter);
    }
    setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

// Changes text, icon and colours in place. Whether there is a close button was decided in the
// constructor and stays so, hence the null check.
void LmNotice::setMessage(const LmMessage &message)
{
    m_message = message;
    m_icon->setName(noticeIcon(message.tone));
    m_icon->setColor(noticeInk(message.tone));
    m_text->setText(message.text);
    m_text->setColor(noticeInk(message.tone));
    if (m_close) {
        // The close mark follows the tone, like the icon and the text.
        m_close->setColor(noticeInk(message.tone));
        m_close->setToolTip(QStringLiteral("Kapat"));
    }
    // The background is painted from m_message.tone, so the bar itself needs a repaint besides its
    // children.
    update();
}

void LmNotice::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.noticeBg(m_message.tone));
    p.drawRoundedRect(QRectF(rect()), LmMetrics::notice.radius, LmMetrics::notice.radius);
}

// --- LmField ---------------------------------------------------------------------------------

LmField::LmField(const QString &label, QWidget *control, const QString &hint, const QString &help, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    constexpr const LmFieldMetrics &m = LmMetrics::field;
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, m.after);
    l->setSpacing(0);
    auto *labelText = new LmLabel(QString(), m.label(), this);
    labelText->setObjectName(QStringLiteral("fieldLabel"));
    // Label and hint are spans of one label, so the hint follows the label in the same text with
    // its own style.
    std::vector<LmSpan> spans{{label, m.label()}};
    if (!hint.isEmpty())
        spans.push_back({QStringLiteral("  ") + hint, m.hint()});
    labelText->setSpans(std::move(spans));
    l->addWidget(labelText);
    l->addSpacing(m.gap);
    // A null control is allowed and leaves only the label and the help. A given control becomes
    // this widget's child and is destroyed with it.
    if (control) {
        control->setParent(this);
        l->addWidget(control);
    }
    m_help = new LmLabel(help, m.help(), this);
    m_help->setObjectName(QStringLiteral("fieldHelp"));
    l->addSpacing(m.gap);
    l->addWidget(m_help);
    // The spacing before the help belongs to the help: both come and go together.
    setHelp(help);
}

void LmField::setHelp(const QString &help)
{
    m_help->setText(help);
    m_help->setVisible(!help.isEmpty());
    auto *l = static_cast<QVBoxLayout *>(layout());
    // The gap is the item just before the help: index 3 with a control (label, gap, control, gap,
    // help), index 2 without one. Looking it up from the help covers both, so nothing may be
    // inserted between them.
    const int spacerIndex = l->indexOf(m_help) - 1;
    if (QLayoutItem *item = l->itemAt(spacerIndex); item && item->spacerItem()) {
        item->spacerItem()->changeSize(0, help.isEmpty() ? 0 : LmMetrics::field.gap, QSizePolicy::Minimum,
                                       QSizePolicy::Fixed);
        // Changing a spacer's size does not tell the layout, which would keep its old measurements
        // without this.
        l->invalidate();
    }
}

void lmSetFieldHeight(QLineEdit *field, int height)
{
    // The property must be set before the repolish below, which is what makes the style sheet look
    // at it again.
    field->setProperty("lmCompact", true);
    // The style sheet reads the property when the field is polished; it may be already.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->setFixedHeight(height);
}

} // namespace lumora
