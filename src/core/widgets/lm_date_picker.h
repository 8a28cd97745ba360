#pragma once

#include "core/widgets/lm_widgets.h"

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;

namespace lumora {

// A month calendar in the kit's dialog frame: Turkish month and day names, weeks from Monday,
// only dates from `minimum` to `maximum` selectable. Arrow keys move the day, Page Up / Page Down
// the month, Enter chooses, Esc cancels. Object names: "datePicker", "datePickerCalendar",
// "datePickerChoose", "datePickerCancel".
class LmDatePicker : public LmDialogFrame
{
    Q_OBJECT
public:
    LmDatePicker(QWidget *parent, const QString &title, QDate initial, QDate minimum, QDate maximum);

    QCalendarWidget *calendar() const { return m_calendar; }
    QDate selectedDate() const;

Q_SIGNALS:
    void chosen(QDate date);

private:
    void choose();
    QCalendarWidget *m_calendar;
};

// Opens the picker window-modal and completes with the chosen date, or nothing when it was closed
// without a choice. The initial date is moved into the range.
QCoro::Task<std::optional<QDate>> pickLmDate(QWidget *context, QString title, QDate initial, QDate minimum,
                                             QDate maximum);

} // namespace lumora
