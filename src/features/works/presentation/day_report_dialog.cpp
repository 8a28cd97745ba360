/*
 * Shows the takings of one day in a dialog and prints them. A change of day goes through setDate
 * to load, which asks the repository by way of m_loadTask; the outcome lands in m_report or
 * m_error, and render draws the widgets from those fields. The last report stays in m_report while
 * another day loads, so both drawing and printing compare its date with m_date first. Printing is
 * a coroutine with its own state: m_printing bars a second run, and m_printError feeds the notice.
 */
#include "features/works/presentation/day_report_dialog.h"

#include "core/format/format.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/data/day_report_repository.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>

namespace lumora {

namespace {

const QString printFailedText
    = QStringLiteral("Gün sonu yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu "
                     "bilgisayar bölümünden yazıcıyı seçebilirsiniz.");

// Noon is used because midnight does not exist in some time zones on the day the clocks go
// forward.
QString dayText(QDate date)
{
    return uzunTarih(QDateTime(date, QTime(12, 0)));
}

// The least date the report can be asked for: far enough back for any shop's books.
QDate firstDate()
{
    // Worked out on each call, so it moves with the year: throughout 2025 it is 1 January 2020.
    return QDate(QDate::currentDate().year() - 5, 1, 1);
}

} // namespace

// Builds the widgets once, mostly without text; renderContent fills, shows and hides them later.
// An invalid `date` means today.
DayReportDialog::DayReportDialog(QWidget *parent, std::shared_ptr<DayReportRepository> repository, PrintReport print,
                                 std::function<void()> onLogout, QDate date)
    : LmDialogFrame(parent, QStringLiteral("Gün sonu"), QStringLiteral("Günün tahsilatı ve alınan işler"), 560)
    , m_repository(std::move(repository))
    , m_print(std::move(print))
    , m_date(date.isValid() ? date : QDate::currentDate())
{
    setObjectName(QStringLiteral("dayReportDialog"));
    m_loadTask = new LmScreenTask(this, [this, onLogout = std::move(onLogout)] {
        // The session is over: the dialog goes with the panel.
        reject();
        if (onLogout)
            onLogout();
    });

    // The day: previous, the date (opens the calendar), next.
    auto *dayRow = new QWidget;
    auto *day = new QHBoxLayout(dayRow);
    day->setContentsMargins(0, 0, 0, 0);
    day->setSpacing(8);
    m_prev = new LmButton(
        QStringLiteral("‹"), QString(), [this] { setDate(m_date.addDays(-1)); }, LmButtonKind::ghost, 40);
    m_prev->setObjectName(QStringLiteral("dayReportPrev"));
    m_prev->setToolTip(QStringLiteral("Önceki gün (Page Up)"));
    day->addWidget(m_prev);
    m_dateButton = new LmButton(
        QString(), QStringLiteral("calendar"), [this] { pickDate(); }, LmButtonKind::ghost, 40);
    m_dateButton->setObjectName(QStringLiteral("dayReportDate"));
    m_dateButton->setToolTip(QStringLiteral("Gün seç"));
    day->addWidget(m_dateButton, 1);
    m_next = new LmButton(
        QStringLiteral("›"), QString(), [this] { setDate(m_date.addDays(1)); }, LmButtonKind::ghost, 40);
    m_next->setObjectName(QStringLiteral("dayReportNext"));
    m_next->setToolTip(QStringLiteral("Sonraki gün (Page Down)"));
    day->addWidget(m_next);
    addBody(dayRow);
    bodyLayout()->addSpacing(16);

    // The callback clears the field instead of hiding the widget, because renderContent shows the
    // notice for as long as m_printError has a value.
    m_notice = new LmNotice(LmMessage{QString(), LmTone::err}, [this] {
        m_printError.reset();
        render();
    });
    m_notice->setObjectName(QStringLiteral("dayReportNotice"));
    addBody(m_notice);

    m_spinner = new QWidget;
    {
        auto *l = new QHBoxLayout(m_spinner);
        l->setContentsMargins(0, 24, 0, 24);
        l->addWidget(new LmSpinner(24, 2.5, LmInk(LmColors::brand)), 0, Qt::AlignCenter);
    }
    addBody(m_spinner);
    m_errorLine = new LmLabel(QString(), LmText::style(14, 600, LmInk(LmRole::errFg)));
    m_errorLine->setObjectName(QStringLiteral("dayReportError"));
    addBody(m_errorLine);

    // One parent for the whole result, so a single setVisible hides the sums and the lists
    // together.
    m_figures = new QWidget;
    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(4);
    figures->addWidget(new LmLabel(QStringLiteral("Toplam tahsilat"), LmText::style(13, 500, LmInk(LmRole::inkMuted))));
    m_total = new LmLabel(QString(), LmText::heading(30));
    m_total->setObjectName(QStringLiteral("dayReportTotal"));
    figures->addWidget(m_total);
    m_counts = new LmLabel(QString(), LmText::style(14, 500, LmInk(LmRole::inkSoft)));
    m_counts->setObjectName(QStringLiteral("dayReportCounts"));
    figures->addWidget(m_counts);
    m_cancelled = new LmLabel(QString(), LmText::style(13, 400, LmInk(LmRole::inkMuted)));
    m_cancelled->setObjectName(QStringLiteral("dayReportCancelled"));
    figures->addWidget(m_cancelled);
    figures->addSpacing(12);
    // Keeps the place of the two lists, which are thrown away and built anew while the labels
    // above are reused.
    m_linesSlot = new QVBoxLayout;
    m_linesSlot->setContentsMargins(0, 0, 0, 0);
    figures->addLayout(m_linesSlot);
    addBody(m_figures);
    bodyLayout()->addStretch(1);

    auto *close = new LmButton(
        QStringLiteral("Kapat"), QString(), [this] { reject(); }, LmButtonKind::ghost, 42);
    close->setObjectName(QStringLiteral("dayReportClose"));
    addAction(close);
    // The constructor's parameter `print` hides the method of that name and has been moved from by
    // now, hence the call through `this`.
    m_printButton = new LmButton(
        QStringLiteral("Yazdır"), QStringLiteral("printer"), [this] { this->print(); }, LmButtonKind::brand, 42);
    m_printButton->setObjectName(QStringLiteral("dayReportPrint"));
    m_printButton->setToolTip(QStringLiteral("Ctrl+P"));
    addAction(m_printButton);

    auto *printKey = new QShortcut(QKeySequence::Print, this);
    connect(printKey, &QShortcut::activated, this, [this] { this->print(); });
    // The shortcuts do not depend on the arrow buttons being enabled; setDate applies the limits
    // for both.
    auto *prevKey = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(prevKey, &QShortcut::activated, this, [this] { setDate(m_date.addDays(-1)); });
    auto *nextKey = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(nextKey, &QShortcut::activated, this, [this] { setDate(m_date.addDays(1)); });

    // The spinner and the buttons depend on whether the task runs, so that change must redraw as
    // well. Connected only after the widgets exist, because render uses them without null checks.
    connect(m_loadTask, &LmScreenTask::runningChanged, this, [this] { render(); });
    load();
}

DayReportDialog::~DayReportDialog() = default;

bool DayReportDialog::isLoading() const
{
    return m_loadTask->isRunning();
}

// Arrows, shortcuts and calendar all change the day here, so the limits are kept in one place. A
// refused date changes nothing: Page Down on today asks for tomorrow and returns. The day already
// shown is refused too, so this cannot serve as a reload.
void DayReportDialog::setDate(QDate date)
{
    // Days to come have no takings yet.
    if (!date.isValid() || date > QDate::currentDate() || date < firstDate() || date == m_date)
        return;
    m_date = date;
    load();
}

void DayReportDialog::load()
{
    m_error.reset();
    // The request gets its own date and its own share of the repository, so it needs nothing from
    // the dialog while it is under way.
    const QDate date = m_date;
    auto repository = m_repository;
    m_loadTask->run([repository, date] { return repository->day(date); },
                    [this](DayReport report) {
                        m_report = std::move(report);
                        render();
                    },
                    [this](const LmTaskError &error) {
                        // m_report keeps the last answer; it is m_error that hides the figures.
                        m_error = error.message;
                        render();
                    });
    // Draws the new date at once instead of waiting for the answer.
    render();
}

// Builds one heading with its rows and returns it without a parent; the layout it is added to
// takes it over. Rows are named from prefix and key, for example "dayReportMethod-nakit" or
// "dayReportUser-none".
QWidget *DayReportDialog::lineList(const QString &heading, const QList<DayReportLine> &lines, const QString &keyPrefix)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(new LmLabel(heading, LmText::heading(16)));
    if (lines.isEmpty())
        l->addWidget(new LmLabel(QStringLiteral("Bu gün ödeme yok."), LmText::style(14, 400, LmInk(LmRole::inkMuted))));
    for (const DayReportLine &line : lines) {
        auto *row = new QWidget;
        row->setObjectName(keyPrefix + line.key);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(12);
        auto *label = new LmLabel(QString(), LmText::style(14.5, 500));
        label->setSpans(
            {LmSpan{line.label + QStringLiteral("  "), LmText::style(14.5, 600)},
             LmSpan{sayi(line.count) + QStringLiteral(" ödeme"), LmText::style(13, 400, LmInk(LmRole::inkMuted))}});
        r->addWidget(label, 1);
        auto *amount = new LmLabel(para(line.total), LmText::style(14.5, 700));
        amount->setAlignment(Qt::AlignRight);
        r->addWidget(amount);
        l->addWidget(row);
    }
    return box;
}

// The zero timer lets fitCard run from the event loop, after the present changes to texts and
// visibility are complete. With `this` as its context, the call is dropped if the dialog is
// destroyed first.
void DayReportDialog::render()
{
    renderContent();
    // The card follows its content's height (placed again as on a resize).
    QTimer::singleShot(0, this, [this] { fitCard(); });
}

void DayReportDialog::fitCard()
{
    // The body scrolls only when the window is too low for it: its least height is the content's,
    // within what the window leaves beside the header and the actions.
    auto *scroll = card()->findChild<QScrollArea *>(QStringLiteral("dialogBodyScroll"));
    if (scroll && scroll->widget() && scroll->widget()->layout()) {
        QLayout *body = scroll->widget()->layout();
        const int width = scroll->viewport()->width();
        // Wrapped text needs more height in a narrower body, so the layout is asked for its height
        // at the viewport's width where it supports that.
        const int content
            = body->hasHeightForWidth() ? body->totalHeightForWidth(width) : body->totalSizeHint().height();
        // What the card needs outside the scroll area. Suppose the window is 700 high, the edge 24
        // and this 150: the room is 700 - 48 - 150 = 502. Content of 380 then gets 380, and
        // content of 900 gets 502 and scrolls. In a very low window the room turns negative and
        // the minimum becomes 0.
        const int besides = card()->height() - scroll->height();
        const int room = height() - 2 * LmMetrics::dialog.edge - besides;
        scroll->setMinimumHeight(std::max(0, std::min(content, room)));
    }
    // Qt sends no resize event while the size stays the same, so the handler is called directly to
    // place the card again.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
}

void DayReportDialog::renderContent()
{
    m_dateButton->setLabel(dayText(m_date));
    m_next->setEnabled(m_date < QDate::currentDate());
    m_prev->setEnabled(m_date > firstDate());

    const bool loading = m_loadTask->isRunning();
    // The report shown is the one of the date shown; while another day loads, only the spinner.
    const bool current = m_report && m_report->date == m_date && !loading;
    m_spinner->setVisible(loading);
    m_errorLine->setVisible(!loading && m_error);
    m_errorLine->setText(m_error.value_or(QString()));
    m_notice->setVisible(m_printError.has_value());
    if (m_printError)
        m_notice->setMessage(LmMessage{*m_printError, LmTone::err});
    // m_error is tested besides `current` because a report outlives a failed load: going back to a
    // day shown before and failing there would otherwise put its old sums under the error.
    m_figures->setVisible(current && !m_error);
    m_printButton->setEnabled(current && !m_error && m_print);
    m_printButton->setBusy(m_printing);
    // Beyond this point m_report holds the report of m_date, which the lines below rely on when
    // they dereference it.
    if (!current || m_error)
        return;

    m_total->setText(para(m_report->total));
    m_counts->setText(sayi(m_report->paymentCount) + QStringLiteral(" ödeme · ") + sayi(m_report->worksTakenIn)
                      + QStringLiteral(" iş alındı"));
    // Money taken for works cancelled since stays in the total (no refund is recorded).
    m_cancelled->setVisible(m_report->cancelledCount > 0);
    m_cancelled->setText(QStringLiteral("Bunun ") + para(m_report->cancelledTotal) + QStringLiteral("’si (")
                         + sayi(m_report->cancelledCount) + QStringLiteral(" ödeme) şimdi iptal edilmiş işlere ait."));
    if (m_lines) {
        // Rebuilt once per answer: both lists are a handful of rows.
        m_lines->hide();
        // The deletion waits for the event loop; hidden first, the old lists do not show beside
        // the new ones until then.
        m_lines->deleteLater();
    }
    m_lines = new QWidget;
    auto *l = new QVBoxLayout(m_lines);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(18);
    l->addWidget(
        lineList(QStringLiteral("Ödeme yöntemine göre"), m_report->byMethod, QStringLiteral("dayReportMethod-")));
    l->addWidget(lineList(QStringLiteral("Kullanıcıya göre"), m_report->byUser, QStringLiteral("dayReportUser-")));
    m_linesSlot->addWidget(m_lines);
}

QCoro::Task<> DayReportDialog::pickDate()
{
    // The dialog may be destroyed while the calendar is open. The pointer then turns null, and the
    // coroutine must end before it touches a member.
    QPointer<DayReportDialog> self(this);
    QCoro::Task<std::optional<QDate>> picking
        = pickLmDate(this, QStringLiteral("Gün seç"), m_date, firstDate(), QDate::currentDate());
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    setDate(*picked);
}

QCoro::Task<> DayReportDialog::print()
{
    // Ctrl+P does not ask whether the button is enabled, so the method itself refuses a second
    // run, a missing print function, a load under way and a report that is absent or of another
    // day.
    if (m_printing || !m_print || !m_report || m_report->date != m_date || m_loadTask->isRunning())
        co_return;
    QPointer<DayReportDialog> self(this);
    // Set before the first co_await, so a second press during printing already meets the guard
    // above.
    m_printing = true;
    m_printError.reset();
    render();
    // The copy lives in the coroutine and so outlasts the dialog if that is closed while printing.
    PrintReport printReport = m_print;
    bool failed = false;
    try {
        QCoro::Task<> printing = printReport(*m_report);
        co_await std::move(printing);
    } catch (...) {
        // Only a local is set here, since the dialog may be gone; members wait until `self` has
        // been checked.
        failed = true;
    }
    if (!self)
        co_return;
    m_printing = false;
    if (failed)
        m_printError = printFailedText;
    render();
}

} // namespace lumora
