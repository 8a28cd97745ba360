/*
 * Fetches works from a repository one page at a time, shows them with a search field, filter chips
 * and a pager, and exports the filtered works as CSV. Search, filter and paging change their own
 * state and then call load(), whose outcome lands in m_data or m_error; redraw() turns that state
 * into what is visible. Data from the last good answer stays on screen during a reload and after a
 * failed one. The export walks the pages in a coroutine with its own copy of filter and query. The
 * screen's coroutines hold a QPointer to it and stop if it is gone after a wait.
 */
#include "features/works/presentation/works_screen.h"

#include "core/format/csv_export.h"
#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_field_height.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/data/day_report_repository.h"
#include "features/works/presentation/day_report_dialog.h"
#include "features/works/presentation/works_list_view.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

#include <cmath>
#include <set>

namespace lumora {

namespace {

// These keys go out to the chips and come back from them: the chip callback finds the filter by
// comparing keys, so two filters must not share one. A value outside the cases falls back to
// "all".
QString filterKey(WorkFilter filter)
{
    switch (filter.value()) {
    case WorkFilter::all:
        return QStringLiteral("all");
    case WorkFilter::inProgress:
        return QStringLiteral("inProgress");
    case WorkFilter::ready:
        return QStringLiteral("ready");
    case WorkFilter::delivered:
        return QStringLiteral("delivered");
    case WorkFilter::unpaid:
        return QStringLiteral("unpaid");
    }
    return QStringLiteral("all");
}

// The results card's error line and empty text need some air around them.
QWidget *padded(QWidget *child, int h, int v)
{
    // The box has no parent until the caller puts it in a layout. Code that hides the child's line
    // hides child->parentWidget(), this box, so that the margins disappear along with the text.
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(h, v, h, v);
    l->addWidget(child);
    return box;
}

// The line above the pager.
class PagerBar : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A pen 1 wide centred on y = 0.5 covers exactly the first pixel row, from 0 to 1; at y =
        // 0 it would straddle the widget's edge.
        p.setPen(QPen(LmContext::lm(this).line, 1));
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

QCoro::Task<std::optional<QString>> pickCsvPath(QWidget *screen)
{
    const QString name
        = QStringLiteral("isler-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCoro::Task<std::optional<QString>> asked
        = lmAskSavePath(screen, QStringLiteral("Dışa aktar"), name, QStringLiteral("CSV dosyası (*.csv)"),
                        QStringLiteral("csv"), QStringLiteral("exportFileDialog"));
    std::optional<QString> path = co_await std::move(asked);
    co_return path;
}

} // namespace

// Members are initialised in declaration order, and m_money asks m_user, not the moved-from
// parameter, so m_user has to be declared before it. The money right is read once here and then
// decides the columns, the unpaid filter, the day report and the export's amounts.
WorksScreen::WorksScreen(std::shared_ptr<WorksRepository> repository, AuthUser user, int reload,
                         std::function<void(const WorksPage &)> onPage,
                         std::function<void(const WorkListItem &)> onOpenWork, std::function<void()> onLogout,
                         QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_user(std::move(user))
    , m_reload(reload)
    , m_onPage(std::move(onPage))
    , m_onOpenWork(std::move(onOpenWork))
    , m_onLogout(std::move(onLogout))
    , m_pickPath(pickCsvPath)
    , m_money(m_user.can(QStringLiteral("odeme")))
{
    setObjectName(QStringLiteral("worksScreen"));
    m_loadTask = new LmScreenTask(this, [this] {
        if (m_onLogout)
            m_onLogout();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pageFrame = new LmPage;
    m_pageFrame->setRefreshAction([this] { return refresh(); });
    outer->addWidget(m_pageFrame);

    // Toolbar: search, chips, export, wrapping onto further lines when they do not fit beside
    // each other; the chips scroll sideways only when they do not fit on a line of their own.
    m_toolbar = new QWidget;
    m_toolbarLayout = new LmFlowLayout(m_toolbar, 10);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("worksSearch"));
    m_search->setPlaceholderText(QStringLiteral("Müşteri adı, telefon veya fiş no ara"));
    lmSetFieldHeight(m_search, 44);
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_search->addAction(new QAction(m_search), QLineEdit::LeadingPosition);
    // textEdited fires for the user's typing but not for setText(), so filling the field from code
    // starts no search. Typing waits for the debounce timer; Enter goes through searchNow() at
    // once.
    connect(m_search, &QLineEdit::textEdited, this, [this] { onSearch(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { searchNow(); });
    m_toolbarLayout->addWidget(m_search);

    // The chips start without options; redraw() supplies them. The callback gets a chip's key and
    // maps it back to the filter with the same key, and setFilter() ignores the one already
    // chosen.
    m_chips = new LmChips(
        {}, filterKey(m_filter),
        [this](const QString &value) {
            for (WorkFilter f : WorkFilter::values())
                if (filterKey(f) == value)
                    setFilter(f);
        },
        QStringLiteral("worksFilter"));
    // The track's own height (its hint is not known before the chips are polished).
    m_chips->setMinimumHeight(39);
    m_toolbarLayout->addWidget(m_chips);

    // The actions wrap together, so "Gün sonu" never stands alone on a line.
    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(10);
    m_export = new LmButton(
        QStringLiteral("Dışa aktar"), QString(), [this] { exportWorks(); }, LmButtonKind::ghost, 44);
    m_export->setObjectName(QStringLiteral("worksExport"));
    m_export->setToolTip(QStringLiteral("Bu süzgeçteki tüm işleri CSV dosyasına yaz"));
    actionsLayout->addWidget(m_export);
    m_dayReportButton = new LmButton(
        QStringLiteral("Gün sonu"), QStringLiteral("wallet"), [this] { openDayReport(); }, LmButtonKind::ghost, 44);
    m_dayReportButton->setObjectName(QStringLiteral("worksDayReport"));
    m_dayReportButton->setToolTip(QStringLiteral("Günün tahsilatı: ödeme yöntemine ve kullanıcıya göre"));
    m_dayReportButton->hide(); // until the server is known to have the report
    actionsLayout->addWidget(m_dayReportButton);
    m_toolbarLayout->addWidget(actions);
    m_pageFrame->addWidget(m_toolbar);
    m_pageFrame->addSpacing(16);

    // No data yet: a spinner, or the failure with "Tekrar dene".
    m_spinner = new QWidget;
    {
        auto *l = new QHBoxLayout(m_spinner);
        l->setContentsMargins(0, 40, 0, 40);
        auto *spinner = new LmSpinner(28, 2.5, LmInk(LmColors::brand));
        spinner->setObjectName(QStringLiteral("worksSpinner"));
        l->addWidget(spinner, 0, Qt::AlignCenter);
    }
    m_pageFrame->addWidget(m_spinner);
    m_failureBox = new QWidget;
    m_failureBox->setObjectName(QStringLiteral("worksFailure"));
    // The layout stays empty until a first load fails; redraw() then puts the message and its
    // retry button in it, as the single item at index 0.
    new QVBoxLayout(m_failureBox);
    m_failureBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_pageFrame->addWidget(m_failureBox);

    // With data: the results card.
    m_results = new LmCard;
    m_results->setObjectName(QStringLiteral("worksResults"));
    m_results->setClipsChildren(true);
    QVBoxLayout *card = m_results->contentLayout();
    card->setSpacing(0);
    m_progress = new LmProgressBar;
    m_progress->setObjectName(QStringLiteral("worksProgress"));
    card->addWidget(m_progress);
    m_errorLine = new LmLabel(QString(), LmText::style(14, 600, LmInk(LmRole::errFg)));
    m_errorLine->setObjectName(QStringLiteral("worksError"));
    card->addWidget(padded(m_errorLine, 20, 12));
    m_header = new WorksTableHeader(m_money);
    card->addWidget(m_header);
    m_list = new WorksListView;
    m_list->worksDelegate()->setMoney(m_money);
    connect(m_list, &WorksListView::openRequested, this, [this](const WorkListItem &item) {
        if (m_onOpenWork)
            m_onOpenWork(item);
    });
    card->addWidget(m_list);
    m_emptyText = new LmLabel(QString(), LmText::style(14.5, 400, LmInk(LmRole::inkMuted), 1.5));
    m_emptyText->setObjectName(QStringLiteral("worksEmpty"));
    m_emptyText->setAlignment(Qt::AlignHCenter);
    card->addWidget(padded(m_emptyText, 20, 40));

    m_pager = new PagerBar;
    m_pager->setObjectName(QStringLiteral("worksPager"));
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(20, 12, 20, 12);
    pager->setSpacing(8);
    m_pagerText = new LmLabel(QString(), LmText::style(13.5, 500, LmInk(LmRole::inkMuted)));
    m_pagerText->setObjectName(QStringLiteral("worksPagerText"));
    m_pagerText->setElide(true);
    pager->addWidget(m_pagerText, 1);
    // Counts from the page on display rather than the one last asked for. With page 3 shown and a
    // failed request for page 4, m_page is 4 but m_data->page is still 3, so "next" asks for 4
    // again instead of 5. m_page serves only while there is no data.
    m_prev = new LmButton(
        QStringLiteral("‹ Önceki"), QString(), [this] { goPage(int(m_data ? m_data->page : m_page) - 1); },
        LmButtonKind::ghost, 38);
    m_prev->setObjectName(QStringLiteral("worksPrev"));
    m_next = new LmButton(
        QStringLiteral("Sonraki ›"), QString(), [this] { goPage(int(m_data ? m_data->page : m_page) + 1); },
        LmButtonKind::ghost, 38);
    m_next->setObjectName(QStringLiteral("worksNext"));
    pager->addWidget(m_prev);
    pager->addWidget(m_next);
    card->addWidget(m_pager);
    m_pageFrame->addWidget(m_results);
    m_pageFrame->contentLayout()->addStretch(1);

    // A single-shot timer that each edit restarts, so the request goes out once typing has paused
    // for searchDebounceMs. A new text starts at page 1, because the old page number may not exist
    // in the narrower result.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDebounceMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_page = 1;
        load();
    });

    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &WorksScreen::focusSearch);

    connect(m_pageFrame, &LmPage::contentWidthChanged, this, &WorksScreen::applyWidth);
    connect(m_loadTask, &LmScreenTask::runningChanged, this, [this](bool running) {
        // A dropped or finished run with no newer one leaves the screen idle.
        if (!running && m_loading) {
            // The success and error callbacks clear m_loading themselves, so this does work just
            // for a run that ended without either of them; otherwise the progress bar would stay
            // and the pager would remain disabled.
            m_loading = false;
            redraw();
        }
    });
    // These three calls come last because they reach widgets built above. applyWidth() sets the
    // first table or card mode and redraws, changeEvent(nullptr) draws the search icon without a
    // real event, and load() sends the first request.
    applyWidth(m_pageFrame->contentWidth());
    changeEvent(nullptr);
    load();
}

WorksScreen::~WorksScreen() = default;

QString WorksScreen::sayi(std::int64_t n)
{
    // The namespace must be spelled out: a plain sayi(n) would find this member first and call
    // itself without end.
    return lumora::sayi(n);
}

bool WorksScreen::looksLikeReceiptNo(const QString &text)
{
    // Four digits, a dash, then at least four digits: "1234-0001" and "1234-00012" match,
    // "1234-001" does not. The anchors refuse extra text around the number, while outer spaces are
    // trimmed first. Being static, the pattern is built once.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{4,}$"));
    return shape.match(text.trimmed()).hasMatch();
}

void WorksScreen::setDayReport(std::shared_ptr<DayReportRepository> reports, PrintDayReport print)
{
    // Without the money right the repository is dropped, which also keeps openDayReport() from
    // doing anything. The button is hidden again on each call, since what was known about an
    // earlier repository says nothing about the new one.
    m_dayReports = m_money ? std::move(reports) : nullptr;
    m_printDayReport = std::move(print);
    m_dayReportButton->hide();
    if (m_dayReports)
        probeDayReport();
}

QCoro::Task<> WorksScreen::probeDayReport()
{
    QPointer<WorksScreen> self(this);
    // A local copy keeps the repository alive during the wait and identifies it afterwards: if
    // setDayReport() has put another one in place meanwhile, this answer is ignored and the newer
    // probe decides about the button.
    std::shared_ptr<DayReportRepository> reports = m_dayReports;
    QCoro::Task<bool> asking = reports->available();
    const bool available = co_await std::move(asking);
    if (!self || reports != m_dayReports)
        co_return;
    m_dayReportButton->setVisible(available);
    // Showing or hiding the button changes the width of the actions group, so the flow layout has
    // to measure again and may wrap the group onto another line.
    m_dayReportButton->parentWidget()->updateGeometry();
    m_toolbarLayout->invalidate();
}

void WorksScreen::openDayReport()
{
    if (!m_dayReports || !m_dayReportButton->isVisible())
        return;
    auto *dialog = new DayReportDialog(this, m_dayReports, m_printDayReport, m_onLogout);
    dialog->open();
}

bool WorksScreen::isTableMode() const
{
    return m_list->worksDelegate()->tableMode();
}

void WorksScreen::setReload(int reload)
{
    // The number itself has no meaning here; a change of it asks for a reload. Page, filter and
    // search text are kept.
    if (reload == m_reload)
        return;
    m_reload = reload;
    load();
}

void WorksScreen::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void WorksScreen::load()
{
    // The state is set and drawn before the request starts, so the progress bar or spinner appears
    // at once and an old error goes away. m_data is left alone, which keeps the previous rows on
    // screen meanwhile.
    m_loading = true;
    m_error.reset();
    redraw();
    // Filter, page and query are copied here and captured by value, so the request does not change
    // if the user types or picks another chip while it runs. The copied shared pointer keeps the
    // repository alive for it.
    const WorkFilter filter = m_filter;
    const int page = m_page;
    const QString query = m_search->text();
    auto repository = m_repository;
    m_loadTask->run([repository, filter, page, query] { return repository->list(filter, page, query); },
                    [this, searched = !query.trimmed().isEmpty()](WorksPage answer) {
                        // A scanned receipt may open its work only from the answer to the run
                        // searchNow() started. If a newer load has replaced that run the numbers
                        // differ, and the receipt is forgotten below without opening anything.
                        const bool scan = m_scanReceipt && m_loadTask->number() == m_scanLoad;
                        const QString receipt = m_scanReceipt.value_or(QString());
                        m_scanReceipt.reset();
                        // The page in the answer replaces the one asked for, so later loads start
                        // from the page the server really gave.
                        m_page = int(answer.page);
                        m_data = answer;
                        m_loading = false;
                        m_list->worksModel()->setItems(answer.items);
                        redraw();
                        // A search's counts are the search's: only the shop's own go to the badge.
                        if (m_onPage && !searched)
                            m_onPage(answer);
                        // A work is opened only when exactly one row of this page carries the
                        // receipt number, ignoring case. The search may also return rows that
                        // match in other fields; with no exact match, or two, the list just stays.
                        // The match points into answer.items, so answer must not be changed before
                        // the callback.
                        if (scan) {
                            const WorkListItem *match = nullptr;
                            int matches = 0;
                            for (const WorkListItem &item : answer.items) {
                                if (item.receiptNo.compare(receipt, Qt::CaseInsensitive) == 0) {
                                    ++matches;
                                    match = &item;
                                }
                            }
                            if (matches == 1 && m_onOpenWork)
                                m_onOpenWork(*match);
                        }
                    },
                    [this](const LmTaskError &error) {
                        // m_data is not cleared: if there are rows they stay, with the error line
                        // above them, and otherwise redraw() shows the failure box. The receipt is
                        // forgotten so that a later answer cannot open a work unexpectedly.
                        m_scanReceipt.reset();
                        m_error = error.message;
                        m_loading = false;
                        redraw();
                    });
}

QCoro::Task<> WorksScreen::refresh()
{
    QPointer<WorksScreen> self(this);
    load();
    // One signal is not enough: runningChanged also reports starts, and a newer load may have
    // taken over. The loop therefore waits until the task is idle. self is tested first, because
    // the screen, and m_loadTask with it, may have been destroyed during a wait.
    while (self && m_loadTask->isRunning()) {
        auto finished = qCoro(m_loadTask, &LmScreenTask::runningChanged);
        co_await std::move(finished);
    }
}

void WorksScreen::setFilter(WorkFilter filter)
{
    // Choosing the current filter again sends no request. A different one goes back to page 1, as
    // its page count is unrelated to the old one.
    if (filter == m_filter)
        return;
    m_filter = filter;
    m_page = 1;
    load();
}

void WorksScreen::onSearch()
{
    m_searchTimer->start();
}

void WorksScreen::searchNow()
{
    // Without this, a pending debounce would start a second load shortly after, giving the task a
    // new number and losing the scanned receipt.
    m_searchTimer->stop();
    const QString text = m_search->text().trimmed();
    m_page = 1;
    load();
    if (looksLikeReceiptNo(text)) {
        // Set after load(), because the number of the run that should open the work exists only
        // once it has started. Ordinary text leaves the receipt unset, so Enter then merely
        // searches.
        m_scanReceipt = text;
        m_scanLoad = m_loadTask->number();
    }
}

void WorksScreen::goPage(int n)
{
    m_page = n;
    load();
}

int WorksScreen::pages() const
{
    if (!m_data || m_data->total <= 0)
        return 1;
    // A page size of zero or less would break the division, so 50 stands in. The sum rounds up:
    // with a size of 50, 100 works give 149 / 50 = 2 pages and 101 give 150 / 50 = 3.
    const std::int64_t size = m_data->pageSize > 0 ? m_data->pageSize : 50;
    return int((m_data->total + size - 1) / size);
}

std::vector<WorkFilter> WorksScreen::shownFilters() const
{
    std::vector<WorkFilter> shown;
    // The unpaid filter would reveal payment states, so it is offered only with the money right.
    // The order of WorkFilter::values() is kept, and redraw() relies on it when it compares counts
    // by position.
    for (WorkFilter f : WorkFilter::values())
        if (f != WorkFilter::unpaid || m_money)
            shown.push_back(f);
    return shown;
}

void WorksScreen::applyWidth(int contentWidth)
{
    const bool table = contentWidth >= tableWidth;
    // From 700 up the field is 420 wide and leaves room beside it; at 699 it takes the full 699
    // and the chips wrap below. The max() keeps a negative content width from reaching
    // setFixedWidth().
    m_search->setFixedWidth(contentWidth >= 700 ? 420 : std::max(0, contentWidth));
    // Rows and cards differ in height, so a change of mode needs a new item layout, a new height
    // for the list and a repaint. Within one mode this is skipped, as the width changes often
    // during a window resize.
    if (table != m_list->worksDelegate()->tableMode()) {
        m_list->worksDelegate()->setTableMode(table);
        m_list->doItemsLayout();
        m_list->updateGeometry();
        m_list->viewport()->update();
    }
    redraw();
}

void WorksScreen::redraw()
{
    // Chips with the counts of the last answer (0 before it).
    // Rebuilt only when a count changes, so a chip is never replaced under the pointer.
    std::vector<std::int64_t> counts;
    std::vector<LmChipOption> options;
    for (WorkFilter f : shownFilters()) {
        counts.push_back(m_data ? m_data->count(f) : 0);
        options.push_back({filterKey(f), f.label(), int(counts.back())});
    }
    // Before the first answer the counts are zeros, which still differ from an empty list, so the
    // chips get their options on the first redraw.
    if (counts != m_chipCounts) {
        m_chipCounts = counts;
        m_chips->setOptions(std::move(options));
        m_toolbarLayout->invalidate();
    }
    // Kept apart from the rebuild above: the filter can change while the counts stay the same, and
    // the marked chip has to follow m_filter either way.
    if (m_chips->selected() != filterKey(m_filter))
        m_chips->setSelected(filterKey(m_filter));

    const bool hasData = m_data.has_value();
    m_spinner->setVisible(!hasData && !m_error);
    m_failureBox->setVisible(!hasData && m_error);
    if (!hasData && m_error) {
        // takeAt() hands over the item without deleting it or its widget, so both are deleted
        // here; on the first failure it returns null. A click on the retry button does not delete
        // that button in load()'s redraw, since load() clears m_error first and this branch is
        // then not entered.
        QLayoutItem *old = m_failureBox->layout()->takeAt(0);
        if (old) {
            delete old->widget();
            delete old;
        }
        auto *retry = new LmButton(
            QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [this] { load(); }, LmButtonKind::brand);
        retry->setObjectName(QStringLiteral("worksRetry"));
        m_failureBox->layout()->addWidget(
            new LmEmpty(QStringLiteral("alert"), QStringLiteral("İşler alınamadı"), *m_error, retry));
    }
    m_results->setVisible(hasData);
    if (!hasData)
        return;

    // From here on m_data is read without a check, which the return above makes possible.
    const bool empty = m_data->items.isEmpty();
    const bool table = isTableMode();
    m_progress->setVisible(m_loading);
    m_errorLine->parentWidget()->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_header->setVisible(table && !empty);
    m_list->setVisible(!empty);
    m_emptyText->parentWidget()->setVisible(empty);
    if (empty) {
        // Tells a search or filter without hits from a shop with no works yet. Spaces alone in the
        // field do not count as a search.
        const bool narrowed = !m_search->text().trimmed().isEmpty() || m_filter != WorkFilter::all;
        m_emptyText->setText(narrowed ? QStringLiteral("Bu süzgece uyan iş bulunamadı.")
                                      : QStringLiteral("Henüz iş yok. İlk işi eklemek için “Yeni iş”e tıklayın."));
    }
    const int pageCount = pages();
    m_pager->setVisible(m_data->total > 0 && pageCount > 1);
    m_pagerText->setText(sayi(m_data->total) + QStringLiteral(" iş · sayfa ") + QString::number(m_data->page)
                         + QLatin1Char('/') + QString::number(pageCount));
    m_prev->setVisible(m_data->page > 1);
    m_next->setVisible(m_data->page < pageCount);
    // Disabled during a load because m_data still holds the old page: a second quick click would
    // count from it and ask for the same page again.
    m_prev->setEnabled(!m_loading);
    m_next->setEnabled(!m_loading);
    m_export->setBusy(m_exporting);
}

void WorksScreen::changeEvent(QEvent *event)
{
    if (event)
        QWidget::changeEvent(event);
    // The icon is a pixmap painted in the theme's muted ink, so it does not follow a theme change
    // by itself and is made anew here. A null event, as the constructor sends, takes the same path
    // but skips the base class.
    if (!event || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const QList<QAction *> actions = m_search->actions();
        if (!actions.isEmpty())
            actions.constFirst()->setIcon(
                QIcon(LmIcon::pixmap(QStringLiteral("search"), 18, LmContext::lm(this).inkMuted, devicePixelRatioF())));
    }
}

// --- export ----------------------------------------------------------------------------------

void WorksScreen::exportWorks()
{
    // One export at a time. runExport() sets m_exporting before its first wait, so a second click
    // already finds it set.
    if (m_exporting)
        return;
    runExport();
}

QCoro::Task<> WorksScreen::runExport()
{
    QPointer<WorksScreen> self(this);
    m_exporting = true;
    redraw();
    QCoro::Task<std::optional<QString>> picked = m_pickPath(this);
    const std::optional<QString> path = co_await std::move(picked);
    if (!self)
        co_return;
    // No path means the user gave up choosing a file. The flag has to be reset on this way out
    // too, or the export button would stay busy and refuse later clicks.
    if (!path) {
        m_exporting = false;
        redraw();
        co_return;
    }

    // The progress dialog; closing it (Vazgeç, X, Esc, a click outside) cancels.
    auto *dialog = new LmDialogFrame(this, QStringLiteral("Dışa aktarılıyor"),
                                     QStringLiteral("İşler sayfa sayfa alınıyor."), 420);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    auto *status = new LmLabel(QStringLiteral("Sayfa 1 alınıyor…"), LmText::style(14, 500, LmInk(LmRole::ink)));
    status->setObjectName(QStringLiteral("exportStatus"));
    dialog->addBody(status);
    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), QString(), [dialog] { dialog->reject(); }, LmButtonKind::ghost, 42);
    cancel->setObjectName(QStringLiteral("exportCancel"));
    dialog->addAction(cancel);
    QPointer<LmDialogFrame> progress(dialog);
    auto closed = std::make_shared<bool>(false); // by the user: the export is cancelled
    // The flag is shared because the connection may outlive this coroutine, and a local bool would
    // then dangle. It also survives the dialog, which may be gone by the time the loop looks at
    // it.
    connect(dialog, &QDialog::finished, this, [closed] { *closed = true; });
    dialog->open();

    // Taken once, after the file has been chosen, and used for each page, so a later change of
    // filter or search cannot mix two result sets in one file.
    const WorkFilter filter = m_filter;
    const QString query = m_search->text();
    const bool money = m_money;
    auto repository = m_repository;

    CsvTable table;
    // Seven columns, or ten with the three money ones. The rows below are built in the same order
    // and under the same condition, so a column added here needs its value there.
    table.header = {QStringLiteral("Fiş no"),  QStringLiteral("Kayıt tarihi"), QStringLiteral("Müşteri"),
                    QStringLiteral("Telefon"), QStringLiteral("İşlemler"),     QStringLiteral("Teslim tarihi"),
                    QStringLiteral("Durum")};
    if (money)
        table.header << QStringLiteral("Tutar") << QStringLiteral("Ödenen") << QStringLiteral("Ödeme");

    std::optional<QString> failure;
    bool loggedOut = false;
    // The list can change between two requests. With 50 per page, a work inserted ahead pushes the
    // last row of page 1 to the top of page 2, where it arrives a second time; its id is already
    // in the set and the row is skipped.
    std::set<std::int64_t> seen;
    int page = 1;
    int pageCount = 1;
    while (page <= pageCount) {
        std::exception_ptr error;
        WorksPage answer;
        try {
            auto call = repository->list(filter, page, query);
            answer = co_await std::move(call);
        } catch (...) {
            // The exception is kept rather than handled here, so that the checks for a destroyed
            // screen and for a cancelled export come first on both paths. A failure after
            // cancelling is thus not reported.
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (*closed)
            break;
        if (error) {
            const LmTaskError e = lmTaskError(error);
            loggedOut = e.statusCode == 401;
            failure = e.message;
            break;
        }
        // The page count is fixed by the first answer: 120 works at 50 per page give 169 / 50 = 3
        // requests. Works added during the export do not lengthen the loop.
        if (page == 1) {
            const std::int64_t size = answer.pageSize > 0 ? answer.pageSize : 50;
            pageCount = answer.total > 0 ? int((answer.total + size - 1) / size) : 1;
        }
        for (const WorkListItem &item : answer.items) {
            if (!seen.insert(item.id).second)
                continue;
            QStringList row{item.receiptNo,     csvDate(item.createdAt),
                            item.customerName,  item.customerPhone.isEmpty() ? QString() : telefon(item.customerPhone),
                            item.summary,       csvDate(item.dueDate),
                            item.status.label()};
            // A missing total or paid amount is written as zero. A cancelled work gets an empty
            // payment cell, since a payment state would read as if money were still expected.
            if (money) {
                row << csvAmount(item.total.value_or(0)) << csvAmount(item.paid.value_or(0))
                    << (item.status == WorkStatus::cancelled ? QString() : paymentState(item.total, item.paid).label);
            }
            table.rows << row;
        }
        // An empty page ends the export early, for instance when works were removed and the
        // remaining pages no longer exist.
        if (answer.items.isEmpty())
            break;
        ++page;
        if (page <= pageCount && progress)
            status->setText(QStringLiteral("Sayfa %1/%2 alınıyor…").arg(page).arg(pageCount));
    }
    // Read before accept(), which emits finished as well and would make a completed export look
    // cancelled. Disconnecting first also keeps the flag from being set by our own closing of the
    // dialog.
    const bool cancelled = *closed;
    if (progress && !cancelled) {
        progress->disconnect(this);
        progress->accept();
    }
    m_exporting = false;
    redraw();
    // The order matters: a 401 leads to logout without a message, a cancelled export ends
    // silently, and another failure is reported. In none of these cases is a file written, because
    // csvWrite() runs only once the loop has gathered its rows without error.
    if (loggedOut) {
        if (m_onLogout)
            m_onLogout();
        co_return;
    }
    if (cancelled)
        co_return;
    if (failure) {
        LmSnackBar::show(this, LmMessage{*failure, LmTone::err});
        co_return;
    }
    if (const auto writeError = csvWrite(*path, table)) {
        LmSnackBar::show(this, LmMessage{*writeError, LmTone::err});
        co_return;
    }
    // The number is that of the rows written, after repeats were dropped, so it can differ from
    // the total on the pager.
    LmSnackBar::show(this, QStringLiteral("%1 iş dışa aktarıldı.").arg(sayi(table.rows.size())));
}

} // namespace lumora
