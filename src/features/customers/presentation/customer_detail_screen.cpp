/*
 * Loads one customer by id and shows it as a page that is rebuilt whole when new data arrives or
 * the width class changes. load() fills m_detail or m_error, and render() reads these together
 * with m_notice to choose between a spinner, an error with a way back, and the full detail. The
 * builders make the header, the figures and the work history, leaving out what the user's rights
 * do not cover. An edit ends in a fresh load, a successful delete closes the screen with a notice.
 * Both wait in coroutines and check that the screen still exists before touching it again.
 */
#include "features/customers/presentation/customer_detail_screen.h"

#include "core/format/format.h"
#include "core/widgets/lm_accessible.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customer_tasks.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Icon colour of the balance card when nothing is owed.
const QColor kOkIcon{0x12, 0xB8, 0x86};

// One work of the history; clicking anywhere on it opens the work.
class WorkHistoryRow : public QWidget, public LmPressableRow
{
public:
    // Builds the children for one width class and never switches layout later; render() makes new
    // rows instead. `money` decides whether the amount and the payment state are shown and read
    // out at all.
    WorkHistoryRow(const WorkListItem &work, bool money, bool wide, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        // The id tells the rows apart: work 42 is named "historyWork-42".
        setObjectName(QStringLiteral("historyWork-%1").arg(work.id));
        // Read out as one row: what it shows, in the order it shows it.
        QStringList said{work.receiptNo, work.summary, tarih(work.createdAt)};
        // A missing total is read out as zero, just as the amount label shows it.
        if (money)
            said << para(work.total.value_or(0));
        said << work.status.label();
        // With this attribute Qt repaints the row when the mouse enters or leaves; paintEvent()
        // relies on it because it asks underMouse().
        setAttribute(Qt::WA_Hover);
        // Tab reaches every row; Enter or Space opens its work.
        setFocusPolicy(Qt::StrongFocus);
        LmClickCursor::apply(this);
        auto *pills = new QHBoxLayout;
        pills->setSpacing(6);
        pills->addWidget(new LmPill(work.status.label(), work.status.tone()));
        // A cancelled work gets no payment pill, and its spoken name leaves the payment state out
        // too.
        if (money && work.status != WorkStatus::cancelled) {
            const PaymentState state = paymentState(work.total, work.paid);
            auto *pill = new LmPill(state.label, state.tone);
            pill->setObjectName(QStringLiteral("paymentPill"));
            said << state.label;
            pills->addWidget(pill);
        }
        pills->addStretch(1);
        // Joined only here, after the payment state may have been added, so the spoken name agrees
        // with the pills.
        m_name = said.join(QStringLiteral(" · "));

        auto *receipt = new LmLabel(work.receiptNo, LmText::style(14, 700, LmInk(LmRole::ink)));
        receipt->setObjectName(QStringLiteral("historyReceipt"));
        receipt->setElide(true);
        auto *summary = new LmLabel(work.summary, LmText::style(14, 400, LmInk(LmRole::inkSoft), 1.35));
        summary->setObjectName(QStringLiteral("historySummary"));
        // int() cuts off the fraction and the extra pixel makes up for it: a line height of 18.9
        // gives 37.8, cut to 37, plus 1 is 38.
        summary->setMaximumHeight(int(2 * summary->textStyle().lineHeight()) + 1); // two lines at most
        // Stays null without the money right, so both layouts test it before placing it.
        auto *amount
            = money ? new LmLabel(para(work.total.value_or(0)), LmText::style(14, 700, LmInk(LmRole::ink))) : nullptr;
        if (amount)
            amount->setAlignment(Qt::AlignRight);

        // Wide: one line in which only the summary stretches. The fixed widths of the other
        // columns make them line up from row to row.
        if (wide) {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(20, 14, 20, 14);
            row->setSpacing(0);
            receipt->setFixedWidth(110);
            // An eliding label gives up its width to its neighbours; this column keeps its 110.
            receipt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(receipt);
            row->addWidget(summary, 1);
            row->addSpacing(12);
            auto *date = new LmLabel(tarih(work.createdAt), LmText::style(14, 400, LmInk(LmRole::inkSoft)));
            date->setFixedWidth(110);
            row->addWidget(date);
            if (amount) {
                amount->setFixedWidth(90);
                row->addWidget(amount);
            }
            row->addSpacing(16);
            // A layout has no fixed width of its own, so the pills sit in a widget that stays 250
            // px wide with one pill or two.
            auto *pillBox = new QWidget;
            pillBox->setFixedWidth(250);
            pillBox->setLayout(pills);
            // As the layout of a widget the pills would take the style's default margins and lose
            // part of the 250 px.
            pills->setContentsMargins(0, 0, 0, 0);
            row->addWidget(pillBox);
        } else {
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(16, 12, 16, 12);
            column->setSpacing(6);
            auto *first = new QHBoxLayout;
            first->setSpacing(10);
            // Takes back the eliding set above: there is no fixed column here, and the receipt
            // number is to stay whole on one line.
            receipt->setElide(false);
            receipt->setWrap(false);
            first->addWidget(receipt);
            first->addWidget(new LmLabel(tarih(work.createdAt), LmText::style(12.5, 400, LmInk(LmRole::inkMuted))), 0,
                             Qt::AlignVCenter);
            first->addStretch(1);
            if (amount)
                first->addWidget(amount);
            column->addLayout(first);
            column->addWidget(summary);
            column->addLayout(pills);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest nothing is painted. Hover adds a faint tint of the ink colour and focus adds a
        // ring; both can show at once.
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        QColor c = LmContext::lm(this).ink;
        c.setAlphaF(0.025f);
        if (underMouse())
            p.fillRect(rect(), c);
        if (hasFocus()) {
            // The same ring as the painted rows of the lists.
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(LmColors::brand, 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset of 3 px keeps the 1.5-px pen inside the widget, where it is not clipped.
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
        }
    }
    // The ring is drawn from hasFocus(), so gaining or losing the focus has to cause a repaint.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            pressRow();
            return;
        }
        // The base class ignores other keys, so they can travel on to the parent widget.
        QWidget::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside it opens nothing, as with a
        // button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            pressRow();
    }

public:
    QString accessibleRowName() const override { return m_name; }
    // Mouse and keyboard both end here, so each way of pressing the row opens the same work.
    void pressRow() override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    // Put together once in the constructor; a changed work needs a new row.
    QString m_name;
};

// The 1-px `line` rule above each history row.
class Rule : public QWidget
{
public:
    // Only the height is fixed; the width comes from the layout.
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LmContext::lm(this).line); }
};

// The note: a rounded `infoBg` box with the message icon.
class NoteBox : public QWidget
{
public:
    explicit NoteBox(const QString &note)
    {
        setObjectName(QStringLiteral("customerNoteBox"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(10);
        // Aligned to the top, the icon stays beside the first line when the note takes several.
        row->addWidget(new LmIcon(QStringLiteral("message"), 18, LmInk(LmRole::infoFg)), 0, Qt::AlignTop);
        auto *text = new LmLabel(note, LmText::style(14, 500, LmInk(LmRole::infoFg), 1.45));
        text->setObjectName(QStringLiteral("customerNoteText"));
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter's default pen would draw an outline around the box.
        p.setPen(Qt::NoPen);
        p.setBrush(LmContext::lm(this).infoBg);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

// Keeps the repository by reference, so it must outlive the screen. A `message` handed in becomes
// visible only once the customer has loaded, because the notice bar belongs to the loaded page.
CustomerDetailScreen::CustomerDetailScreen(CustomersRepository &repository, AuthUser user, std::int64_t id,
                                           std::function<void(std::optional<LmMessage>)> onClose,
                                           std::function<void(std::int64_t)> onOpenWork,
                                           std::function<void(CustomerRef)> onNewWorkFor,
                                           std::function<void()> onLogout, std::optional<LmMessage> message,
                                           QWidget *parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_user(std::move(user))
    , m_id(id)
    , m_onClose(std::move(onClose))
    , m_onOpenWork(std::move(onOpenWork))
    , m_onNewWorkFor(std::move(onNewWorkFor))
    , m_onLogout(std::move(onLogout))
    , m_notice(std::move(message))
{
    setObjectName(QStringLiteral("customerDetail"));
    m_load = new LmScreenTask(this, m_onLogout);
    // A refused delete, a 401 included, shows its message and the detail stays; only loads sign out.
    m_delete = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new LmPage;
    m_page->setRefreshAction([this] { return refresh(); });
    outer->addWidget(m_page);
    // Only crossing the limit of 760 rebuilds the page: going from 800 to 900 keeps class 1 and
    // does nothing, going from 800 to 700 changes it to 0 and renders.
    connect(m_page, &LmPage::contentWidthChanged, this, [this](int width) {
        if ((width >= wideRows ? 1 : 0) != m_builtWidthClass)
            render();
    });
    // Neither data nor error is there yet, so this shows the spinner until load() brings a result.
    // m_page has to exist by now, as render() reads its width.
    render();
    load();
}

CustomerDetailScreen::~CustomerDetailScreen() = default;

void CustomerDetailScreen::load()
{
    // The work function captures the repository pointer and the id instead of `this`, so it does
    // not reach into the screen while it runs.
    CustomersRepository *repository = &m_repository;
    const std::int64_t id = m_id;
    m_load->run([repository, id] { return repository->get(id); },
                [this](CustomerDetail detail) {
                    // m_notice is left alone here, so a message set just before a reload survives
                    // the rebuild.
                    m_detail = std::move(detail);
                    m_error.reset();
                    render();
                },
                [this](const LmTaskError &e) {
                    // A failed reload keeps what is shown and says nothing.
                    if (m_detail)
                        return;
                    // Reached only while there is no customer to show, so an error page never
                    // takes the place of a visible detail.
                    m_error = e.message;
                    render();
                });
}

// Starts a load and completes once no load is running, so whoever awaits the page's refresh action
// learns when it is over.
QCoro::Task<> CustomerDetailScreen::refresh()
{
    QPointer<CustomerDetailScreen> self(this);
    load();
    // `self` is tested first in each round: the screen may be deleted while this waits, and m_load
    // must not be read after that.
    while (self && m_load->isRunning())
        co_await qCoro(m_load, &LmScreenTask::runningChanged);
}

// Changes the bar in place, without a rebuild. While no customer is shown there is no bar; the
// value then waits in m_notice until render() builds one.
void CustomerDetailScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    if (!m_noticeSlot)
        return;
    // With an empty notice the bar keeps its old text and only the slot around it is hidden.
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeSlot->setVisible(m_notice.has_value());
}

// Replaces the whole content with new widgets made from m_detail, m_error and m_notice. Nothing is
// carried over from the old widgets, so state that has to survive belongs in the members.
void CustomerDetailScreen::render()
{
    const int width = m_page->contentWidth();
    // Noted before the widgets are built, so that a width change reported from here on is compared
    // with the class now being built.
    m_builtWidthClass = width >= wideRows ? 1 : 0;
    if (m_body) {
        // Out of the tree at once (nothing finds the old content any more), deleted from the loop.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // Both belonged to the old body. Cleared at once, they let setNotice() see a null slot instead
    // of a widget that waits for its deletion.
    m_noticeSlot = nullptr;
    m_noticeBar = nullptr;
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Without a customer there are two cases: no error means the answer is still awaited, an error
    // shows its message and a button to leave.
    if (!m_detail) {
        if (!m_error) {
            auto *loading = new QWidget;
            loading->setObjectName(QStringLiteral("customerLoading"));
            auto *l = new QHBoxLayout(loading);
            l->setContentsMargins(0, 80, 0, 80);
            l->addWidget(new LmSpinner(32, 3, LmInk(LmColors::brand)), 0, Qt::AlignCenter);
            column->addWidget(loading);
        } else {
            auto *back = new LmButton(
                QStringLiteral("Müşterilere dön"), {}, [this] { m_onClose(std::nullopt); }, LmButtonKind::ghost, 44);
            back->setObjectName(QStringLiteral("backToCustomers"));
            auto *empty = new LmEmpty(QStringLiteral("alert"), QStringLiteral("Müşteri açılamadı"), *m_error, back);
            empty->setContentsMargins(0, 40, 0, 0);
            column->addWidget(empty);
        }
        m_page->addWidget(m_body);
        m_body->show();
        return;
    }

    // This reference points into m_detail, which a reload replaces. Callbacks made by the builders
    // therefore copy what they need, such as a work id, and do not keep the reference.
    const CustomerDetail &d = *m_detail;
    column->addWidget(buildHeader(d, width));

    // Built even without a notice and then hidden, so that setNotice() can show a later message
    // without rendering again.
    m_noticeSlot = new QWidget;
    auto *noticeLayout = new QVBoxLayout(m_noticeSlot);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    // The bar's callback goes through setNotice(), which empties m_notice too; otherwise the next
    // render would bring the message back.
    m_noticeBar = new LmNotice(m_notice.value_or(LmMessage{}), [this] { setNotice(std::nullopt); });
    noticeLayout->addWidget(m_noticeBar);
    m_noticeSlot->setVisible(m_notice.has_value());
    column->addWidget(m_noticeSlot);

    column->addWidget(buildStats(d));
    if (d.note)
        column->addWidget(new NoteBox(*d.note));
    column->addWidget(buildHistory(d, width));

    if (can("silme")) {
        auto *remove = new LmButton(
            QStringLiteral("Müşteriyi sil"), QStringLiteral("trash"), [this] { removeCustomer(); },
            LmButtonKind::danger, 34);
        remove->setObjectName(QStringLiteral("deleteCustomer"));
        // The button is the receiver, so Qt drops this connection when a rebuild deletes it, while
        // m_delete lives on with the screen.
        connect(m_delete, &LmScreenTask::runningChanged, remove, &LmButton::setBusy);
        auto *row = new QHBoxLayout;
        row->addWidget(remove);
        row->addStretch(1);
        column->addLayout(row);
    }
    m_page->addWidget(m_body);
    m_body->show();
}

// One box layout serves both widths through its direction: the buttons stand beside the name when
// wide and below it when narrow.
QWidget *CustomerDetailScreen::buildHeader(const CustomerDetail &d, int width)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("customerHeader"));
    const bool narrow = width < wideRows;
    auto *outer = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, header);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(narrow ? 14 : 16);

    auto *who = new QHBoxLayout;
    who->setSpacing(14);
    who->addWidget(new LmAvatar(d.name, 56), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new LmLabel(d.name, LmText::heading(28, LmInk(LmRole::ink)));
    name->setObjectName(QStringLiteral("customerName"));
    texts->addWidget(name);
    // Joined from a list, so a missing email takes its separator with it: phone and registration
    // date are then parted by a single dot.
    QStringList parts{telefon(d.phone)};
    if (d.email)
        parts << *d.email;
    parts << QStringLiteral("Kayıt: ") + tarih(d.createdAt);
    auto *contact = new LmLabel(parts.join(QStringLiteral(" · ")), LmText::style(14, 400, LmInk(LmRole::inkMuted)));
    contact->setObjectName(QStringLiteral("customerContact"));
    texts->addWidget(contact);
    auto *textBox = new QWidget;
    textBox->setLayout(texts);
    texts->setContentsMargins(0, 0, 0, 0);
    who->addWidget(textBox, 1);
    outer->addLayout(who, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *back = new LmButton(
        QStringLiteral("‹ Müşteriler"), {}, [this] { m_onClose(std::nullopt); }, LmButtonKind::ghost, 38);
    back->setObjectName(QStringLiteral("backToCustomers"));
    buttons->addWidget(back);
    if (can("musteriler")) {
        auto *editButton = new LmButton(
            QStringLiteral("Düzenle"), {}, [this] { edit(); }, LmButtonKind::ghost, 38);
        editButton->setObjectName(QStringLiteral("editCustomer"));
        buttons->addWidget(editButton);
    }
    if (can("isler")) {
        const CustomerRef ref = d.ref();
        auto *newWork = new LmButton(
            QStringLiteral("Yeni iş"), QStringLiteral("plus"), [this, ref] { m_onNewWorkFor(ref); },
            LmButtonKind::brand, 38);
        newWork->setObjectName(QStringLiteral("customerNewWork"));
        buttons->addWidget(newWork);
    }
    // The button row spans the full width here, and the stretch keeps the buttons at the left.
    if (narrow)
        buttons->addStretch(1);
    outer->addLayout(buttons);
    // Keeps the buttons level with the name when the text column is taller than they are.
    if (!narrow)
        outer->setAlignment(buttons, Qt::AlignTop);
    return header;
}

// Makes three cards, or two without the "odeme" right. In that case the works card also swaps its
// total for a plain caption, so no amount shows.
QWidget *CustomerDetailScreen::buildStats(const CustomerDetail &d)
{
    const bool money = can("odeme");
    std::vector<QWidget *> cards;
    auto *works = new LmStat(QStringLiteral("scissors"), QStringLiteral("İş sayısı"), QString::number(d.works.size()),
                             money ? QStringLiteral("toplam ") + para(d.worksTotal()) : QStringLiteral("iş geçmişi"),
                             LmInk(LmRole::infoBg), LmInk(LmColors::brand));
    works->setObjectName(QStringLiteral("statWorks"));
    cards.push_back(works);
    if (money) {
        // Only a balance above zero counts as owed. Zero and a negative balance both read "borcu
        // yok": -50 shows its amount with the `okBg` colours.
        const double balance = d.balance();
        auto *card = new LmStat(QStringLiteral("wallet"), QStringLiteral("Bakiye"), para(balance),
                                balance > 0 ? QStringLiteral("ödeme bekleniyor") : QStringLiteral("borcu yok"),
                                LmInk(balance > 0 ? LmRole::errBg : LmRole::okBg),
                                balance > 0 ? LmInk(LmRole::errFg) : LmInk(kOkIcon));
        card->setObjectName(QStringLiteral("statBalance"));
        cards.push_back(card);
    }
    // Method and time are independent here: without a stored time the card still names the method
    // and says that there is no record.
    auto *consent = new LmStat(QStringLiteral("shield"), QStringLiteral("Açık rıza (KVKK)"), d.consentMethod.label(),
                               d.consentAt ? tarihSaat(d.consentAt) : QStringLiteral("kayıt yok"),
                               LmInk(LmRole::infoBg), LmInk(LmColors::brand));
    consent->setObjectName(QStringLiteral("statConsent"));
    cards.push_back(consent);
    return new LmStatRow(cards);
}

// Shows the works in the order in which `d.works` holds them; nothing is sorted here. All rows
// share one money flag and one width class, which keeps their columns alike.
QWidget *CustomerDetailScreen::buildHistory(const CustomerDetail &d, int width)
{
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (d.works.isEmpty()) {
        rows->addWidget(new LmEmpty(QStringLiteral("scissors"), QStringLiteral("Henüz iş yok"),
                                    QStringLiteral("Bu müşteri için ilk işi ekleyin.")));
    } else {
        const bool money = can("odeme");
        const bool wide = width >= wideRows;
        for (const WorkListItem &work : d.works) {
            rows->addWidget(new Rule);
            // Copied for the callback, which runs long after the loop and its reference are gone.
            const std::int64_t workId = work.id;
            rows->addWidget(new WorkHistoryRow(work, money, wide, [this, workId] { m_onOpenWork(workId); }));
        }
    }
    auto *panel = new LmPanel(QStringLiteral("İş geçmişi"), list, {}, true);
    panel->setObjectName(QStringLiteral("workHistory"));
    return panel;
}

// Lets the user edit the loaded customer, then loads again instead of patching m_detail, so the
// figures and the history are fetched anew as well.
QCoro::Task<> CustomerDetailScreen::edit()
{
    if (!m_detail)
        co_return;
    QPointer<CustomerDetailScreen> self(this);
    // The form gets its own copy of the detail, so a reload behind it does not change what is
    // being edited.
    QCoro::Task<std::optional<CustomerSaved>> form = showCustomerForm(this, false, m_repository, *m_detail);
    const std::optional<CustomerSaved> saved = co_await std::move(form);
    if (!self || !saved)
        co_return;
    // Set before the reload: the message shows at once, and the rebuild picks it up again from
    // m_notice.
    setNotice(saved->notice);
    load();
}

QCoro::Task<> CustomerDetailScreen::removeCustomer()
{
    // While a delete is running, a further click does not even ask the question.
    if (!m_detail || m_delete->isRunning())
        co_return;
    QPointer<CustomerDetailScreen> self(this);
    // A copy, because a reload may replace m_detail while the question is open; the id deleted
    // below is then still that of the customer named in the question.
    const CustomerDetail d = *m_detail;
    const QString question = customerDeleteMessage(d.name, d.allWorkCount, can("odeme"), d.paidTotal);
    const bool confirmed = co_await confirmLm(this, QStringLiteral("Müşteriyi sil"), question,
                                              QStringLiteral("Müşteri silinsin mi?"), true);
    if (!self || !confirmed)
        co_return;
    CustomersRepository *repository = &m_repository;
    const std::int64_t id = d.id;
    // Success closes the screen and passes the notice to onClose. On failure the customer stays
    // open and the message appears in the screen's own bar.
    m_delete->run([repository, id] { return refusalsAsNotices(repository->remove(id)); },
                  [this](LmMessage notice) { m_onClose(notice); },
                  [this](const LmTaskError &e) {
                      setNotice(LmMessage{e.message, LmTone::err});
                  });
}

} // namespace lumora
