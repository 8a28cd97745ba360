/*
 * Lets the user choose a day within a range in a calendar dialog, and shows a day in a clickable
 * field. The choose button, a double click and the Enter key all lead to choose(), which emits the
 * date and then accepts the dialog. pickLmDate wraps this in a coroutine that keeps the emitted
 * date, waits for the dialog to close and returns the date or nothing. The field has no link to
 * the dialog; it displays the date, or the lack of one, passed to setDate.
 */
#include "core/widgets/lm_date_picker.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_metrics.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolButton>
#include <QTransform>

#include <algorithm>
#include <memory>

namespace lumora {

namespace {

// Enter on the calendar chooses the day (the widget itself only reports it as "activated").
class EnterChooses : public QObject
{
public:
    // The picker is the parent as well as the target, so the filter does not outlive the pointer
    // it holds.
    explicit EnterChooses(LmDatePicker *picker)
        : QObject(picker)
        , m_picker(picker)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Sent as the calendar's own signal, so Enter takes the same connection to
                // choose() as a double click.
                Q_EMIT m_picker->calendar()->activated(m_picker->calendar()->selectedDate());
                // The key press ends here; otherwise the calendar or the dialog could act on the
                // same key again.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LmDatePicker *m_picker;
};

// The multi-argument arg() fills in all the places in one pass, so the order of the names must
// match the numbers: %1 surface, %2 ink, %3 hover, %4 selection, %5 muted.
QString calendarStyle(const LmPalette &pal)
{
    return QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                          "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                          " font-weight: 600; font-size: 15px; padding: 4px 8px; border-radius: 8px; }"
                          "QCalendarWidget QToolButton:hover { background: %3; }"
                          "QCalendarWidget QToolButton::menu-indicator { image: none; }"
                          "QCalendarWidget QSpinBox { color: %2; background: %1; }"
                          "QCalendarWidget QAbstractItemView { background: %1; color: %2; outline: none;"
                          " selection-background-color: %4; selection-color: white; font-size: 14px; }"
                          "QCalendarWidget QAbstractItemView:disabled { color: %5; }")
        .arg(pal.surface.name(), pal.ink.name(), pal.surfaceAlt.name(), LmColors::brand.name(), pal.inkMuted.name());
}

} // namespace

// The minimum must not be later than the maximum, since std::clamp is undefined for a reversed
// range. The calendar's colours are taken from the parent's palette once, here.
LmDatePicker::LmDatePicker(QWidget *parent, const QString &title, QDate initial, QDate minimum, QDate maximum)
    : LmDialogFrame(parent, title, QString(), 400)
{
    setObjectName(QStringLiteral("datePicker"));
    const LmPalette &pal = LmContext::lm(parent);
    m_calendar = new QCalendarWidget;
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setDateRange(minimum, maximum);
    // With a range of 1 to 31 March, an initial 5 April opens on 31 March. An invalid date sorts
    // before valid ones and opens on the minimum.
    m_calendar->setSelectedDate(std::clamp(initial, minimum, maximum));
    m_calendar->setMinimumHeight(300);
    m_calendar->setStyleSheet(calendarStyle(pal));
    // The month arrows as the kit's chevrons in the theme's ink, not the platform's grey ones.
    const std::pair<const char *, double> arrows[] = {{"qt_calendar_prevmonth", 90}, {"qt_calendar_nextmonth", -90}};
    for (const auto &[name, angle] : arrows) {
        // These are object names from inside Qt's calendar. If one is not found, that arrow simply
        // keeps its platform look.
        if (auto *arrow = m_calendar->findChild<QToolButton *>(QString::fromLatin1(name))) {
            const QPixmap chevron = LmIcon::pixmap(QStringLiteral("chevron-down"), 18, pal.ink, devicePixelRatioF());
            // Positive angles turn clockwise on screen, so the downward chevron points left at 90
            // (previous month) and right at -90 (next month).
            QPixmap turned = chevron.transformed(QTransform().rotate(angle));
            // The ratio makes a 36-pixel pixmap at 2 count as 18 units, matching the icon size set
            // below.
            turned.setDevicePixelRatio(chevron.devicePixelRatio());
            arrow->setIcon(QIcon(turned));
            arrow->setIconSize(QSize(18, 18));
        }
    }
    // Weekend days in the same ink as the others; the header in the muted ink.
    QTextCharFormat plain;
    plain.setForeground(pal.ink);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    // The formats below ask for Inter's semi-bold and bold faces directly: have them registered.
    LmText::style(14, 600).font();
    LmText::style(14, 700).font();
    QTextCharFormat header;
    header.setForeground(pal.inkMuted);
    header.setFontWeight(QFont::DemiBold);
    // On the card's colour, not the window's: no darker strip behind the day names.
    header.setBackground(pal.surface);
    m_calendar->setHeaderTextFormat(header);
    QTextCharFormat today;
    today.setForeground(LmColors::brand);
    today.setFontWeight(QFont::Bold);
    m_calendar->setDateTextFormat(QDate::currentDate(), today);
    // The grid still shows the days just outside the range; fade them so they do not look choosable.
    QTextCharFormat outside;
    QColor faded = pal.inkMuted;
    faded.setAlphaF(0.45);
    outside.setForeground(faded);
    // 42 is six weeks of seven days, a full calendar grid: for a maximum of 10 March this fades 11
    // March to 21 April. It runs after today's format, so a today just outside the range is faded
    // as well.
    for (int day = 1; day <= 42; ++day) {
        m_calendar->setDateTextFormat(minimum.addDays(-day), outside);
        m_calendar->setDateTextFormat(maximum.addDays(day), outside);
    }
    addBody(m_calendar);

    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), QString(), [this] { reject(); }, LmButtonKind::ghost, 42);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    auto *choose = new LmButton(
        QStringLiteral("Seç"), QStringLiteral("check"), [this] { this->choose(); }, LmButtonKind::brand, 42);
    choose->setObjectName(QStringLiteral("datePickerChoose"));
    addAction(cancel);
    addAction(choose);

    connect(m_calendar, &QCalendarWidget::activated, this, [this] { this->choose(); });
    auto *filter = new EnterChooses(this);
    m_calendar->installEventFilter(filter);
    // Key presses go to whichever inner widget has the focus, so a filter on the calendar alone
    // would miss them. Enter therefore chooses the day from the month buttons and the year box
    // too.
    for (QWidget *child : m_calendar->findChildren<QWidget *>())
        child->installEventFilter(filter);
    // The arrow keys and Enter work at once, without a click into the grid first.
    m_calendar->setFocus();
}

QDate LmDatePicker::selectedDate() const
{
    return m_calendar->selectedDate();
}

void LmDatePicker::choose()
{
    // The date goes out before the dialog is accepted, because pickLmDate reads it once the dialog
    // has finished.
    Q_EMIT chosen(m_calendar->selectedDate());
    accept();
}

// The title and dates are taken by value, so the coroutine owns them across its suspension. The
// context is used only before that, to create the dialog.
QCoro::Task<std::optional<QDate>> pickLmDate(QWidget *context, QString title, QDate initial, QDate minimum,
                                             QDate maximum)
{
    auto *picker = new LmDatePicker(context, title, initial, minimum, maximum);
    // Shared between the coroutine and the connection, so the storage stays valid whichever of the
    // two goes first.
    auto chosen = std::make_shared<std::optional<QDate>>();
    QObject::connect(picker, &LmDatePicker::chosen, picker, [chosen](QDate date) { *chosen = date; });
    QCoro::Task<int> waiting = lmAwaitDialog(picker);
    const int result = co_await std::move(waiting);
    // Cancelling, or closing in any other way than accepting, gives an empty result.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

// --- LmDateField -----------------------------------------------------------------------------

LmDateField::LmDateField(const QString &key, QWidget *parent)
    : QAbstractButton(parent)
{
    constexpr const LmDateFieldMetrics &m = LmMetrics::dateField;
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(m.height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m.paddingLeft, 0, m.paddingRight, 0);
    row->setSpacing(m.gap);
    row->addWidget(new LmIcon(QStringLiteral("calendar"), m.icon, LmInk(LmRole::inkMuted)));
    m_text = new LmLabel(QString(), m.text(true));
    m_text->setObjectName(key + QStringLiteral("Text"));
    m_text->setElide(true);
    // Clicks on the text fall through to the field itself, while the clear button takes its own.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch gives the text all spare width and keeps the clear button at the right end.
    row->addWidget(m_text, 1);
    m_clear = new LmIconButton(QStringLiteral("x"), m.clear, QStringLiteral("Tarihi temizle"), LmInk(LmRole::inkMuted));
    m_clear->setObjectName(key + QStringLiteral("Clear"));
    row->addWidget(m_clear);
}

// Call this once after construction even when there is no date: the constructor leaves the text
// empty and does not hide the clear button.
void LmDateField::setDate(const std::optional<QDate> &date)
{
    if (date) {
        m_text->setText(uzunTarih(date->startOfDay()));
        m_text->setTextStyle(LmMetrics::dateField.text(true));
    } else {
        m_text->setText(QStringLiteral("Tarih yok"));
        m_text->setTextStyle(LmMetrics::dateField.text(false));
    }
    m_clear->setVisible(date.has_value());
}

QSize LmDateField::sizeHint() const
{
    return {LmMetrics::dateField.width, LmMetrics::dateField.height};
}

void LmDateField::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? LmColors::brand : pal.line, hasFocus() ? 1.5 : 1));
    p.setBrush(pal.surface);
    // The inset is half of the wider, 1.5 focus outline, so that stroke covers 0 to 1.5 and is not
    // cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), LmSize::inputRadius, LmSize::inputRadius);
}

void LmDateField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks at once, and returning without the base call leaves the event accepted, so
        // a surrounding dialog does not also press its default button. Other keys, Space among
        // them, keep the usual button behaviour.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace lumora
