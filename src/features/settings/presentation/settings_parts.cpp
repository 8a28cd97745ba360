/*
 * Implements small controls that draw or size themselves: a switch, a drop-down that shortens its
 * shown entry, a text box that grows with its text, a clickable check box row and a framed
 * background. The painted ones take their colours from the current palette at each paint, so they
 * hold no colours of their own. The text box keeps its limit and its height through signals, so
 * both also hold for text set by code.
 */
#include "features/settings/presentation/settings_parts.h"

#include "core/widgets/lm_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace lumora {

// --- SettingsSwitch --------------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    LmClickCursor::apply(this);
    // nextCheckState() does nothing, so isChecked() still has the old value here and its opposite
    // is what the user wants. An off switch reports true and stays off until the owner calls
    // setChecked(true).
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT switchRequested(!isChecked()); });
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 46 x 28 the track is 44 x 26 and the knob 20 wide; its left edge is at 4 when
    // off and at 45 - 3 - 20 = 22 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? LmColors::brand : pal.lineStrong;
    if (!isEnabled())
        fill.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(LmColors::brand, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

// --- ElidedComboBox --------------------------------------------------------------------------

void ElidedComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the style option's copy is shortened; the combo box keeps the full text of its entry.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// --- GrowingTextBox --------------------------------------------------------------------------

GrowingTextBox::GrowingTextBox(int minLines, int maxLines, int maxLength, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
    , m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString now = toPlainText();
        // Pasting can go past the limit in one step, so the text is cut afterwards. With a limit
        // of 400, a text of 410 loses its last 10 characters and a cursor at 405 moves to 400.
        if (now.size() > m_maxLength) {
            QTextCursor cursor = textCursor();
            const int position = std::min<int>(cursor.position(), m_maxLength);
            // Without the blocker setPlainText() would emit textChanged again from inside this
            // slot.
            const QSignalBlocker block(this);
            setPlainText(now.left(m_maxLength));
            cursor = textCursor();
            cursor.setPosition(position);
            setTextCursor(cursor); // the slots connected after this one see the cut text
        }
        fit();
    });
    // A change of width wraps the text anew without a textChanged, so the height has to follow the
    // document's size as well.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
    fit();
}

void GrowingTextBox::setText(const QString &text)
{
    setPlainText(text.left(m_maxLength));
}

void GrowingTextBox::fit()
{
    int lines = 0;
    // Counts wrapped lines, not paragraphs. A block that is not laid out yet reports no lines and
    // counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // With limits of 2 and 4, one line still gets the height of two, and six lines get the height
    // of four and scroll.
    lines = std::clamp(lines, m_minLines, m_maxLines);
    const QFontMetrics fm(font());
    const int frame = contentsMargins().top() + contentsMargins().bottom() + int(2 * document()->documentMargin())
        + 2 * frameWidth();
    setFixedHeight(lines * fm.lineSpacing() + frame + 22);
}

// --- CheckRow --------------------------------------------------------------------------------

CheckRow::CheckRow(QCheckBox *box, LmLabel *text, QWidget *parent)
    : QWidget(parent)
    , m_box(box)
{
    LmClickCursor::apply(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
}

void CheckRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and let go there does nothing. Going through click()
    // makes the box emit its usual signals and leaves a disabled box alone.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_box->click();
}

// --- FramedBox -------------------------------------------------------------------------------

FramedBox::FramedBox(Fill fill, int radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
{
}

void FramedBox::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.line, 1));
    p.setBrush(m_fill == Fill::background ? pal.background : pal.surface);
    // The half pixel inset puts the middle of the 1 px pen on the middle of the edge pixels, so
    // the border stays inside the widget and sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace lumora
