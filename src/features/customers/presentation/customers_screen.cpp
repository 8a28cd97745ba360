/*
 * Shows the customer list with its figures, search, filter chips, export, and the ways to add and
 * delete a customer. A load builds the index off the UI thread and hands it to the model; render()
 * then decides whether the spinner, the error or the list is visible. Search and chips change only
 * the model and call render() again, without asking the server. Deletes run in a task of their own
 * and start a new load when they succeed. The coroutines that wait for a dialog hold a QPointer to
 * the screen and stop if it has gone meanwhile.
 */
#include "features/customers/presentation/customers_screen.h"

#include "core/format/csv_export.h"
#include "core/format/format.h"
#include "core/network/off_thread.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_field_height.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customer_tasks.h"
#include "features/customers/presentation/customers_model.h"
#include "features/customers/presentation/customers_table.h"

#include <QAction>
#include <QCoroSignal>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Ink of the receivable figure when the customers together owe nothing.
const QColor kOkIcon{0x12, 0xB8, 0x86};

// The list, then its search keys and figures off the UI thread (a phone format per row).
QCoro::Task<CustomerIndex> loadCustomerIndex(CustomersRepository *repository)
{
    CustomerList list = co_await repository->list();
    // The list moves into the closure, so the work off the UI thread owns its data; mutable lets
    // build() take it over from there.
    auto build = [list = std::move(list)]() mutable { return CustomerIndex::build(std::move(list)); };
    QCoro::Task<CustomerIndex> building = runOffThread(std::move(build));
    co_return co_await std::move(building);
}

// The strings must match the option values given to the chips in the constructor; any other value,
// "all" included, lets every customer through.
CustomerFilter filterOf(const QString &value)
{
    if (value == QLatin1String("owes"))
        return CustomerFilter::owes;
    if (value == QLatin1String("open"))
        return CustomerFilter::open;
    return CustomerFilter::all;
}

// The customers as a spreadsheet gets them; amounts only for those who may see money.
CsvTable customersCsv(const QList<CustomerSummary> &customers, bool money)
{
    CsvTable table;
    table.header = {QStringLiteral("Müşteri"), QStringLiteral("Telefon"), QStringLiteral("İş"),
                    QStringLiteral("Açık iş"), QStringLiteral("Son işlem")};
    // The balance is the last column in the header and in each row; both depend on the same flag,
    // so the columns stay aligned.
    if (money)
        table.header << QStringLiteral("Bakiye");
    table.rows.reserve(customers.size());
    for (const CustomerSummary &c : customers) {
        // Where telefon() gives the dash shown on screen, the file gets an empty cell instead.
        QStringList row{c.name, telefon(c.phone) == QStringLiteral("—") ? QString() : telefon(c.phone),
                        QString::number(c.workCount), QString::number(c.openWorks), csvDate(c.lastWorkAt)};
        if (money)
            row << csvAmount(c.balance);
        table.rows << row;
    }
    return table;
}

// Empties a layout, nested layouts included. Deleting an item does not delete the widget it held,
// so the caller has to dispose of the widgets itself.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested layout is its own layout item, so deleting it also frees the item; going on to
        // the delete below would free it twice.
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner;
            continue;
        }
        delete item;
    }
}

} // namespace

CustomersScreen::CustomersScreen(CustomersRepository &repository, AuthUser user, OpenCustomer onOpenCustomer,
                                 std::function<void()> onLogout, int reload, QWidget *parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_user(std::move(user))
    , m_onOpenCustomer(std::move(onOpenCustomer))
    , m_onLogout(std::move(onLogout))
    , m_reload(reload)
{
    setObjectName(QStringLiteral("customersScreen"));
    // Loads get the logout callback, deletes get an empty one.
    m_load = new LmScreenTask(this, m_onLogout);
    // A refused delete, a 401 included, shows its message; only loads sign out.
    m_delete = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    m_model = new CustomersModel(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new LmPage;
    m_page->setRefreshAction([this] { return refresh(); });
    outer->addWidget(m_page);

    // No data yet: a spinner, or what went wrong.
    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("customersLoading"));
    auto *loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 80, 0, 80);
    loadingLayout->addWidget(new LmSpinner(32, 3, LmInk(LmColors::brand)), 0, Qt::AlignCenter);
    m_page->addWidget(m_loading);
    m_errorSlot = new QWidget;
    new QVBoxLayout(m_errorSlot);
    m_errorSlot->layout()->setContentsMargins(0, 40, 0, 0);
    m_page->addWidget(m_errorSlot);

    m_noticeSlot = new QWidget;
    auto *noticeLayout = new QVBoxLayout(m_noticeSlot);
    noticeLayout->setContentsMargins(0, 0, 0, 16);
    // Closing the bar goes through setNotice(), so m_notice and the visible slot stay in step.
    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    noticeLayout->addWidget(m_noticeBar);
    m_page->addWidget(m_noticeSlot);

    m_content = new QWidget;
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(18);
    m_statsSlot = new QWidget;
    new QVBoxLayout(m_statsSlot);
    m_statsSlot->layout()->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_statsSlot);

    // Search, chips and the new-customer button; re-arranged by width.
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("customersSearch"));
    m_search->setPlaceholderText(QStringLiteral("Ad veya telefon ara"));
    m_search->setClearButtonEnabled(true);
    lmSetFieldHeight(m_search, 44);
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The model is filtered before render(), which reads its row count to choose between the table
    // and the empty line.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setQuery(text);
        render();
    });
    m_search->installEventFilter(this);

    std::vector<LmChipOption> options{{QStringLiteral("all"), QStringLiteral("Tümü"), std::nullopt}};
    // Without the right to see money there is no chip for debts, just as the figures and the
    // export leave amounts out.
    if (money())
        options.push_back({QStringLiteral("owes"), QStringLiteral("Borcu olan"), std::nullopt});
    options.push_back({QStringLiteral("open"), QStringLiteral("Açık işi olan"), std::nullopt});
    m_chips = new LmChips(
        options, QStringLiteral("all"),
        [this](const QString &value) {
            m_chips->setSelected(value);
            m_model->setFilter(filterOf(value));
            render();
        },
        QStringLiteral("customersFilter"));
    m_chips->setObjectName(QStringLiteral("customersFilter"));

    // Users without this right get no button, hence the check before it is added to the row below.
    if (m_user.can(QStringLiteral("musteriler"))) {
        m_new = new LmButton(
            QStringLiteral("Yeni müşteri"), QStringLiteral("plus"), [this] { newCustomer(); }, LmButtonKind::brand, 44);
        m_new->setObjectName(QStringLiteral("newCustomer"));
    }
    m_export = new LmButton(
        QStringLiteral("Dışa aktar"), {}, [this] { exportVisible(); }, LmButtonKind::ghost, 44);
    m_export->setObjectName(QStringLiteral("exportCustomers"));
    m_export->setToolTip(QStringLiteral("Görünen müşterileri CSV dosyasına yaz"));
    // One row that wraps: the search, the chips and the buttons each keep their whole width.
    m_controls = new QWidget;
    m_controlsLayout = new LmFlowLayout(m_controls, 10);
    m_controlsLayout->addWidget(m_search);
    m_controlsLayout->addWidget(m_chips);
    m_controlsLayout->addWidget(m_export);
    if (m_new)
        m_controlsLayout->addWidget(m_new);
    content->addWidget(m_controls);

    // The table card: head (wide form, rows shown), rows, or the empty line.
    m_card = new LmCard;
    m_card->setClipsChildren(true);
    m_card->contentLayout()->setSpacing(0);
    // Head and table are given the same two rights, so both work from the same answer about money
    // and deleting.
    m_head = new CustomersTableHead(money(), m_user.can(QStringLiteral("silme")));
    m_card->contentLayout()->addWidget(m_head);
    m_table = new CustomersTable(m_model, money(), m_user.can(QStringLiteral("silme")));
    m_card->contentLayout()->addWidget(m_table);
    m_empty = new LmLabel(QStringLiteral("Müşteri bulunamadı."), LmText::style(14.5, 400, LmInk(LmRole::inkMuted)));
    m_empty->setObjectName(QStringLiteral("customersEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(16, 36, 16, 36);
    m_card->contentLayout()->addWidget(m_empty);
    content->addWidget(m_card);
    m_page->addWidget(m_content);

    // A customer opened from the list brings no notice along; one just created does, see
    // newCustomer().
    connect(m_table, &CustomersTable::openRequested, this,
            [this](const CustomerSummary &c) { m_onOpenCustomer(c.id, std::nullopt); });
    connect(m_table, &CustomersTable::deleteRequested, this, [this](const CustomerSummary &c) { removeCustomer(c); });

    auto *find = new QShortcut(QKeySequence::Find, this);
    // The shortcut answers only while the focus is inside this screen.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        // Selecting the old text lets the next typing replace it.
        m_search->selectAll();
    });

    connect(m_page, &LmPage::contentWidthChanged, this, &CustomersScreen::applyWidth);
    // The signal reports only later changes, so the width known now is applied by hand.
    applyWidth(m_page->contentWidth());
    restyle();
    setNotice(std::nullopt);
    render();
    // Comes last because the load's callbacks use the model, the table and the slots built above;
    // render() has already put up the first state.
    load();
}

CustomersScreen::~CustomersScreen() = default;

bool CustomersScreen::isLoading() const
{
    return m_load->isRunning();
}

void CustomersScreen::setReload(int reload)
{
    // Only a changed value starts a load, so the owner can pass the same one again at no cost.
    if (reload == m_reload)
        return;
    m_reload = reload;
    load();
}

void CustomersScreen::load()
{
    // The task captures the repository and not the screen, so the request itself does not depend
    // on this widget. The repository has to outlive it.
    CustomersRepository *repository = &m_repository;
    m_load->run([repository] { return loadCustomerIndex(repository); },
                [this](CustomerIndex index) {
                    m_hasData = true;
                    m_error.reset();
                    // Read before the index is moved into the model on the next line.
                    m_consentRequired = index.list.consentRequired;
                    m_model->setIndex(std::move(index));
                    showIndex();
                },
                [this](const LmTaskError &e) {
                    // A failed reload keeps the list on screen and says nothing.
                    if (m_hasData)
                        return;
                    // Reached only while there is no list yet; render() then replaces the spinner
                    // with this message and a retry button.
                    m_error = e.message;
                    render();
                });
}

// Lets the page wait until the load has ended, whether it succeeded or failed.
QCoro::Task<> CustomersScreen::refresh()
{
    QPointer<CustomersScreen> self(this);
    load();
    // The signal tells of a change in either direction, so the state is read again after each one.
    // self is tested first because m_load belongs to the screen and goes with it.
    while (self && m_load->isRunning())
        co_await qCoro(m_load, &LmScreenTask::runningChanged);
}

void CustomersScreen::showIndex()
{
    rebuildStats();
    render();
}

// The figures come from the whole index and not from the visible rows, so a search or a chip
// leaves them as they are. They are rebuilt only when a load brings a new index.
void CustomersScreen::rebuildStats()
{
    const CustomerIndex &index = m_model->customerIndex();
    std::vector<QWidget *> cards;
    auto *total = new LmStat(QStringLiteral("users"), QStringLiteral("Toplam müşteri"),
                             QString::number(index.list.items.size()), QStringLiteral("kayıtlı müşteri"),
                             LmInk(LmRole::infoBg), LmInk(LmColors::brand));
    total->setObjectName(QStringLiteral("statTotal"));
    cards.push_back(total);
    auto *open = new LmStat(
        QStringLiteral("scissors"), QStringLiteral("Açık işi olan"), QString::number(index.withOpenWorks),
        QStringLiteral("işlemde veya hazır işi bulunan müşteri"), LmInk(LmRole::infoBg), LmInk(LmColors::brand));
    open->setObjectName(QStringLiteral("statOpen"));
    cards.push_back(open);
    if (money()) {
        // Only a total above zero counts as owed: 0 or a negative balance gets the calm colours.
        const bool owed = index.receivable > 0;
        auto *receivable
            = new LmStat(QStringLiteral("wallet"), QStringLiteral("Müşterilerden alacak"), para(index.receivable),
                         QStringLiteral("tüm müşterilerin toplam bakiyesi"), LmInk(owed ? LmRole::errBg : LmRole::okBg),
                         owed ? LmInk(LmRole::errFg) : LmInk(kOkIcon));
        receivable->setObjectName(QStringLiteral("statReceivable"));
        cards.push_back(receivable);
    }
    delete m_stats;
    m_stats = new LmStatRow(cards);
    m_statsSlot->layout()->addWidget(m_stats);
    // On the first load m_content is still hidden here; the row then appears with it once render()
    // runs.
    m_stats->show();
}

// Brings visibility in line with the current state and can be called at any time. Without data it
// is the spinner, or the error if there is one; with data it is the content, whose card shows
// either rows or the empty line. The model, m_hasData, m_error and the table's width mode must be
// up to date before the call.
void CustomersScreen::render()
{
    m_loading->setVisible(!m_hasData && !m_error);
    m_errorSlot->setVisible(!m_hasData && m_error.has_value());
    if (!m_hasData && m_error) {
        clearLayout(m_errorSlot->layout());
        // clearLayout() removed only the layout items, so the old widgets are still children of
        // the slot. They are detached at once, but freed later through the event loop, since a
        // click on the old retry button may still be in progress.
        for (QWidget *old : m_errorSlot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        auto *retry = new LmButton(
            QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [this] { load(); }, LmButtonKind::brand, 44);
        retry->setObjectName(QStringLiteral("retryCustomers"));
        // The button is the receiver, so the connection ends when the button is deleted on the
        // next rebuild.
        connect(m_load, &LmScreenTask::runningChanged, retry, &LmButton::setBusy);
        m_errorSlot->layout()->addWidget(
            new LmEmpty(QStringLiteral("alert"), QStringLiteral("Müşteriler alınamadı"), *m_error, retry));
    }
    m_content->setVisible(m_hasData);
    const bool rows = m_model->rowCount() > 0;
    // The head belongs to the wide form alone and would stand over nothing when no row is visible.
    m_head->setVisible(rows && m_table->isWide());
    m_table->setVisible(rows);
    m_empty->setVisible(!rows);
}

void CustomersScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    // With no notice the bar keeps its last message, but the slot around it is hidden, margin
    // included.
    m_noticeSlot->setVisible(m_notice.has_value());
}

void CustomersScreen::applyWidth(int width)
{
    // Before the first layout there may be no usable width; the earlier arrangement then stays.
    if (width <= 0)
        return;
    m_width = width;
    // 899 gives the narrow form, 900 the wide one. This has to precede render(), which asks the
    // table for its form to show or hide the head.
    m_table->setWide(width >= 900);
    render();

    // 360 wide from 700 on; narrower, the search takes a line of its own.
    m_search->setFixedWidth(width >= 700 ? 360 : width);
}

bool CustomersScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the search goes on to the rows.
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        // Focus moves to the table and its first row becomes current. Returning true keeps the key
        // from the search field; with no visible rows the key takes its normal way.
        m_table->setFocus(Qt::TabFocusReason);
        m_table->setCurrentIndex(m_model->index(0, 0));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomersScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The search icon is a pixmap painted in a fixed colour, so it does not follow a palette
    // change by itself.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void CustomersScreen::restyle()
{
    m_searchIcon->setIcon(
        QIcon(LmIcon::pixmap(QStringLiteral("search"), 18, LmContext::lm(this).inkMuted, devicePixelRatioF())));
}

// Takes the customer by value: the coroutine is suspended while the question is open, and a load
// finishing in that time replaces the list a reference would point into.
QCoro::Task<> CustomersScreen::removeCustomer(CustomerSummary customer)
{
    // While a delete is running, a further request is dropped before any question is asked.
    if (m_delete->isRunning())
        co_return;
    QPointer<CustomersScreen> self(this);
    const QString question = customerDeleteMessage(customer.name, customer.allWorkCount, money(), customer.paidTotal);
    const bool confirmed
        = co_await confirmLm(this, QStringLiteral("Sil"), question, QStringLiteral("Müşteri silinsin mi?"), true);
    // The screen may be destroyed while the question is open, so self is tested before any member
    // is used.
    if (!self || !confirmed)
        co_return;
    CustomersRepository *repository = &m_repository;
    const std::int64_t id = customer.id;
    // refusalsAsNotices() takes the status off a 401, so its message reaches the error handler
    // below like any other refusal.
    m_delete->run([repository, id] { return refusalsAsNotices(repository->remove(id)); },
                  [this](LmMessage notice) {
                      setNotice(notice);
                      // The row is not taken out by hand; it stays until the reloaded list arrives
                      // without it.
                      load();
                  },
                  [this](const LmTaskError &e) {
                      setNotice(LmMessage{e.message, LmTone::err});
                  });
}

QCoro::Task<> CustomersScreen::newCustomer()
{
    QPointer<CustomersScreen> self(this);
    // Whether consent is needed comes with the list, so it counts as not required until a load has
    // succeeded.
    const bool consentRequired = m_hasData && m_consentRequired;
    QCoro::Task<std::optional<CustomerSaved>> form = showCustomerForm(this, consentRequired, m_repository);
    const std::optional<CustomerSaved> saved = co_await std::move(form);
    if (!self || !saved)
        co_return;
    // The server's notice is handed on to be shown with the opened customer; this screen neither
    // shows it nor reloads here.
    m_onOpenCustomer(saved->id, saved->notice);
}

QCoro::Task<> CustomersScreen::exportVisible()
{
    QPointer<CustomersScreen> self(this);
    // The ISO form puts the year first, so files exported on different days sort by date.
    const QString suggested = QStringLiteral("musteriler-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    QCoro::Task<std::optional<QString>> asked
        = lmAskSavePath(this, QStringLiteral("Müşterileri dışa aktar"), suggested,
                        QStringLiteral("CSV dosyası (*.csv)"), QStringLiteral("csv"), QStringLiteral("exportDialog"));
    const std::optional<QString> chosen = co_await std::move(asked);
    if (!self || !chosen)
        co_return;
    // The rows are read after the path was chosen, so the file matches the list as it stands then,
    // in case a load finished while the dialog was open. The count in the notice comes from the
    // same copy.
    const QList<CustomerSummary> visible = m_model->visibleCustomers();
    const std::optional<QString> failure = csvWrite(*chosen, customersCsv(visible, money()));
    // csvWrite() returns the message to show when writing fails and nothing when it succeeds.
    if (failure)
        setNotice(LmMessage{*failure, LmTone::err});
    else
        setNotice(LmMessage{QStringLiteral("%1 müşteri dışa aktarıldı.").arg(visible.size()), LmTone::ok});
}

} // namespace lumora
