#pragma once

#include "core/widgets/lm_widgets.h"

#include <QAbstractButton>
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

// A date box of a form: a calendar icon, the long date or "Tarih yok", and a clear button while a
// date is set. Clicking it (or Enter) is the screen's cue to open the picker. Element keys: `key`
// for the box, key + "Text" for its text and key + "Clear" for the clear button.
class LmDateField : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LmDateField(const QString &key, QWidget *parent = nullptr);
    void setDate(const std::optional<QDate> &date);
    QAbstractButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    LmLabel *m_text;
    LmIconButton *m_clear;
};

// Opens the picker window-modal and completes with the chosen date, or nothing when it was closed
// without a choice. The initial date is moved into the range.
QCoro::Task<std::optional<QDate>> pickLmDate(QWidget *context, QString title, QDate initial, QDate minimum,
                                             QDate maximum);

} // namespace lumora
