/*
 * Declares the dialog around one day's report: the chosen date, the report loaded for it, and the
 * error and printing state shown beside it. Data comes from a shared repository, while printing
 * goes through a function the caller supplies, so the dialog needs no knowledge of printers.
 */
#pragma once

#include "core/widgets/lm_dialog_frame.h"
#include "features/works/domain/day_report.h"

#include <QDate>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace lumora {

class DayReportRepository;
class LmButton;
class LmLabel;
class LmNotice;
class LmScreenTask;

// "Gün sonu": one day's takings (today first) with the day switchable, printable on the receipt
// printer. Object names: "dayReportDialog", "dayReportPrev", "dayReportDate", "dayReportNext",
// "dayReportTotal", "dayReportCounts", "dayReportCancelled", "dayReportMethod-" + method code, "dayReportUser-" + user
// id, "dayReportError", "dayReportNotice", "dayReportPrint", "dayReportClose".
class DayReportDialog : public LmDialogFrame
{
    Q_OBJECT
public:
    using PrintReport = std::function<QCoro::Task<>(DayReport)>;

    // The default date is worked out at each call, so a dialog opened after midnight starts on the
    // new day.
    DayReportDialog(QWidget *parent, std::shared_ptr<DayReportRepository> repository, PrintReport print,
                    std::function<void()> onLogout, QDate date = QDate::currentDate());
    ~DayReportDialog() override;

    QDate date() const { return m_date; }
    void setDate(QDate date);
    // Returns a reference to the member, so what a caller sees through it changes with the
    // dialog's state and ends with the dialog.
    const std::optional<DayReport> &report() const { return m_report; }
    bool isLoading() const;
    bool isPrinting() const { return m_printing; }

private:
    void load();
    void render();
    void renderContent();
    void fitCard();
    QCoro::Task<> pickDate();
    QCoro::Task<> print();
    QWidget *lineList(const QString &heading, const QList<DayReportLine> &lines, const QString &keyPrefix);

    std::shared_ptr<DayReportRepository> m_repository;
    // Takes the report by value, so a print that is still suspended does not depend on m_report
    // staying the same.
    PrintReport m_print;
    QDate m_date;
    // Empty means no report is held, which is different from a report whose total is zero.
    std::optional<DayReport> m_report;
    std::optional<QString> m_error;
    std::optional<QString> m_printError;
    bool m_printing = false;

    // The widget and task pointers from here on, apart from m_lines, have no initialiser and hold
    // nothing usable until the constructor sets them.
    LmScreenTask *m_loadTask;
    LmButton *m_prev;
    LmButton *m_dateButton;
    LmButton *m_next;
    QWidget *m_spinner;
    LmLabel *m_errorLine;
    LmNotice *m_notice;
    QWidget *m_figures;
    LmLabel *m_total;
    LmLabel *m_counts;
    LmLabel *m_cancelled;
    QVBoxLayout *m_linesSlot;
    QWidget *m_lines = nullptr;
    LmButton *m_printButton;
};

} // namespace lumora
