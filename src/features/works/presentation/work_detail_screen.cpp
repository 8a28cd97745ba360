/*
 * Shows one work with its items, payments and status, and sends the user's changes to the
 * repository. A load or a change brings back a whole WorkDetail; showWork stores it in m_work and
 * the render methods refill or rebuild the widgets from there. Loads and changes run in two
 * separate tasks, and the change task alone drives the busy line and locks the change buttons.
 * Receipt and tag printing run outside both tasks, each behind its own flag. Questions and prints
 * suspend, so the screen may be gone when they resume, and the code checks for that before it
 * touches a member.
 */
#include "features/works/presentation/work_detail_screen.h"

#include "core/format/format.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/data/works_repository.h"
#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/tag_offer_bar.h"
#include "features/works/presentation/tag_pdf.h"
#include "features/works/presentation/work_payments_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace lumora {

namespace {

const QString changeFailedText = QStringLiteral("İşlem tamamlanamadı, lütfen tekrar deneyin.");
const QString printFailedText
    = QStringLiteral("Fiş yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu bilgisayar "
                     "bölümünden yazıcıyı seçebilirsiniz.");

// A 1-pixel rule in the line colour.
class Divider : public QWidget
{
public:
    Divider() { setFixedHeight(1); }

protected:
    // The colour is looked up at each paint and not kept in the widget, so a repaint uses the
    // theme of that moment.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LmContext::lm(this).line); }
};

// The header strip of the items table.
class Strip : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LmContext::lm(this).surfaceAlt); }
};

// A check box whose whole line toggles it, not only the box and its text.
class LineCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// The header row: the title block at the left and the buttons at the right; the buttons go under
// the title when both do not fit side by side.
class HeaderRow : public QWidget
{
public:
    // Adding both widgets to the layout makes this row their parent. The row starts side by side,
    // and the first resize decides the real arrangement.
    HeaderRow(QWidget *title, QWidget *buttons)
        : m_title(title)
        , m_buttons(buttons)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(16);
        m_layout->addWidget(title, 1);
        m_layout->addWidget(buttons, 0, Qt::AlignTop);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // With hints of 300 and 350 the row needs 300 + 16 + 350 = 666: at 666 the parts stand
        // side by side, at 665 they stack. The hints are read on each resize because the title
        // gets its text after construction.
        const int needed = m_title->sizeHint().width() + 16 + m_buttons->sizeHint().width();
        const bool sideBySide = event->size().width() >= needed;
        m_layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_layout->setSpacing(sideBySide ? 16 : 12);
        m_layout->setAlignment(m_buttons, sideBySide ? Qt::AlignTop : Qt::AlignLeft);
    }

private:
    QWidget *m_title;
    QWidget *m_buttons;
    QBoxLayout *m_layout;
};

// Takes a part that is being replaced off the screen. It goes later: the click that led here may
// still be running inside it.
void retire(QPointer<QWidget> &part)
{
    if (!part)
        return;
    // Hiding comes first because the deletion waits for the event loop, and until then the old
    // part would show beside its replacement. Clearing the pointer lets the caller store the new
    // part and makes a second call harmless.
    part->hide();
    part->deleteLater();
    part = nullptr;
}

LmLabel *label(const QString &text, const LmTextStyle &style, Qt::Alignment align = Qt::AlignLeft)
{
    auto *l = new LmLabel(text, style);
    l->setAlignment(align);
    return l;
}

LmLabel *cell(const QString &text, const LmTextStyle &style, int width)
{
    LmLabel *l = label(text, style, Qt::AlignRight);
    // The header strip and each item line are separate layouts, not one grid. Equal fixed widths
    // are what makes their columns line up, so a width changed in one must be changed in the
    // other.
    l->setFixedWidth(width);
    return l;
}

const QString tagsFailedText
    = QStringLiteral("Etiketler yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu "
                     "bilgisayar bölümünden yazıcıyı seçebilirsiniz.");

// More than this many tags in one go are asked about first (a quantity typed too large).
constexpr int manyTags = 20;

// As this is a coroutine, a throw is stored in the task and reaches the caller at its co_await,
// not at the call. A null setup therefore fails in the same way as a printer that cannot be found.
QCoro::Task<> printTagStrip(WorkDetail work, ReceiptPrinterSetup *setup)
{
    if (!setup)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    QCoro::Task<> printing = TagPdf::print(std::move(work), *setup);
    co_await std::move(printing);
}

// The work is taken by value so that it lives in the coroutine's frame for as long as the print is
// suspended.
QCoro::Task<> printTwoCopies(WorkDetail work, ReceiptPrinterSetup *setup)
{
    if (!setup)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    QCoro::Task<> printing = ReceiptPdf::print(std::move(work), *setup);
    co_await std::move(printing);
}

} // namespace

// The setup is borrowed: it may be null, otherwise it must outlive the returned function. The
// lambda is not a coroutine itself; it passes the pointer on as an argument, so a running print
// does not depend on the lambda's captures.
WorkDetailScreen::PrintReceipt WorkDetailScreen::receiptPrinter(ReceiptPrinterSetup *setup)
{
    return [setup](WorkDetail work) { return printTwoCopies(std::move(work), setup); };
}

WorkDetailScreen::PrintReceipt WorkDetailScreen::tagPrinter(ReceiptPrinterSetup *setup)
{
    return [setup](WorkDetail work) { return printTagStrip(std::move(work), setup); };
}

// Builds the widgets with empty texts, brings them in line with the starting state and only then
// starts the first load. onClose must be set, because it is called without a check; onLogout and
// printReceipt may be empty. The user's rights are read here to decide which parts exist at all,
// so a later change of rights does not add or remove the payments panel or the delete button.
WorkDetailScreen::WorkDetailScreen(WorksRepository &repository, AuthUser user, std::int64_t workId,
                                   std::function<void(std::optional<QString>)> onClose, std::function<void()> onLogout,
                                   std::optional<LmMessage> notice, PrintReceipt printReceipt, QWidget *parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_user(std::move(user))
    , m_workId(workId)
    , m_onClose(std::move(onClose))
    , m_onLogout(std::move(onLogout))
    , m_printReceipt(std::move(printReceipt))
    , m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("workDetail"));
    auto logout = [this] {
        if (m_onLogout)
            m_onLogout();
    };
    m_loadTask = new LmScreenTask(this, logout, LmScreenTask::Mode::Latest);
    m_changeTask = new LmScreenTask(this, logout, LmScreenTask::Mode::Exclusive);
    // Only the change task is connected, so a reload leaves the buttons usable and shows no busy
    // line.
    connect(m_changeTask, &LmScreenTask::runningChanged, this, [this](bool running) { setBusy(running); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new LmPage;
    m_page->setRefreshAction([this]() { return refresh(); });
    outer->addWidget(m_page);
    connect(m_page, &LmPage::contentWidthChanged, this, [this](int width) { applyWidth(width); });

    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 80, 0, 80);
    auto *spinner = new LmSpinner(28, 3, LmInk(LmColors::brand));
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    m_page->addWidget(m_loading);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("workContent"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    m_page->addWidget(m_content);

    // The header: title block at the left, the buttons at the right.
    auto *titleBlock = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(6);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(12);
    m_title = new LmLabel(QString(), LmText::heading(28, LmRole::ink));
    m_title->setObjectName(QStringLiteral("workTitle"));
    // Keeps the title no wider than its text, so the pill sits right beside it and the stretch
    // takes the rest of the line.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    titleLine->addWidget(m_title, 0, Qt::AlignVCenter);
    m_statusPill = new LmPill(QString(), LmTone::muted);
    m_statusPill->setObjectName(QStringLiteral("statusPill"));
    titleLine->addWidget(m_statusPill, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    titleLayout->addLayout(titleLine);
    m_subtitle = new LmLabel(QString(), LmText::style(14, 400, LmRole::inkMuted));
    m_subtitle->setObjectName(QStringLiteral("workSubtitle"));
    titleLayout->addWidget(m_subtitle);

    auto *buttons = new QWidget;
    auto *buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(10);
    auto *back = new LmButton(
        QStringLiteral("‹ İşler"), QString(), [this] { m_onClose(std::nullopt); }, LmButtonKind::ghost, 38);
    back->setObjectName(QStringLiteral("backToWorks"));
    buttonsLayout->addWidget(back);
    m_printButton = new LmButton(
        QStringLiteral("Fişi yazdır"), QStringLiteral("printer"), [this] { print(); }, LmButtonKind::ghost, 38);
    m_printButton->setObjectName(QStringLiteral("printReceipt"));
    m_printButton->setToolTip(QStringLiteral("Ctrl+P"));
    buttonsLayout->addWidget(m_printButton);
    m_tagsButton = new LmButton(
        QStringLiteral("Etiket yazdır"), QStringLiteral("scissors"), [this] { printTags(); }, LmButtonKind::ghost, 38);
    m_tagsButton->setObjectName(QStringLiteral("printTags"));
    m_tagsButton->setToolTip(QStringLiteral("Her parçaya fiş numarası ve barkodlu bir etiket"));
    m_tagsButton->hide(); // until there is a print operation for tags
    buttonsLayout->addWidget(m_tagsButton);
    content->addWidget(new HeaderRow(titleBlock, buttons));

    // The gaps are widgets of their own because the layout has no spacing: each is hidden together
    // with the bar under it, so a hidden bar leaves no empty band.
    m_noticeGap = new QWidget;
    m_noticeGap->setFixedHeight(16);
    content->addWidget(m_noticeGap);
    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    content->addWidget(m_noticeBar);
    m_tagOfferGap = new QWidget;
    m_tagOfferGap->setFixedHeight(12);
    content->addWidget(m_tagOfferGap);
    m_tagOffer = new TagOfferBar([this] { printTags(); },
                                 [this] {
                                     // Putting the offer off clears only this flag; the button in
                                     // the header can still print the tags.
                                     m_tagOffered = false;
                                     renderTagOffer();
                                 });
    content->addWidget(m_tagOffer);
    m_busyGap = new QWidget;
    m_busyGap->setFixedHeight(12);
    content->addWidget(m_busyGap);
    m_busyLine = new LmProgressBar;
    m_busyLine->setObjectName(QStringLiteral("busyLine"));
    content->addWidget(m_busyLine);
    content->addSpacing(20);

    // The panels: items (and payments) beside or above the status column.
    auto *panels = new QWidget;
    m_panelsLayout = new QBoxLayout(QBoxLayout::LeftToRight, panels);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(LmSize::columnGap);
    auto *main = new QWidget;
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(LmSize::columnGap);
    m_itemsSlot = new QVBoxLayout;
    m_itemsSlot->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(m_itemsSlot);
    // Without this right no panel is made, which is why the other methods test m_payments before
    // using it.
    if (m_user.can(QStringLiteral("odeme"))) {
        WorkPaymentsPanel::Actions actions;
        actions.pay = [this](PaymentMethod method, double amount) { pay(method, amount); };
        // Without the right to delete, the action stays an empty function.
        if (m_user.can(QStringLiteral("silme")))
            actions.deletePayment = [this](const Payment &payment) { deletePayment(payment); };
        actions.refuse = [this](const LmMessage &message) { setNotice(message); };
        m_payments = new WorkPaymentsPanel(std::move(actions));
        mainLayout->addWidget(m_payments);
    }
    mainLayout->addStretch(1);
    m_panelsLayout->addWidget(main, 1);

    m_statusColumn = new QWidget;
    m_statusColumn->setObjectName(QStringLiteral("statusColumn"));
    auto *statusLayout = new QVBoxLayout(m_statusColumn);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    auto *card = new LmCard(nullptr, 22);
    card->setObjectName(QStringLiteral("statusCard"));
    QVBoxLayout *cardLayout = card->contentLayout();
    cardLayout->setSpacing(0);
    cardLayout->addWidget(new LmLabel(QStringLiteral("Durum"), LmText::heading(18, LmRole::ink)));
    cardLayout->addSpacing(12);
    // Adds one line of name and value to the card and returns the value label, to be filled in
    // renderFacts. A non-null `extra` receives a second, smaller label under the value. Its object
    // name is fixed, so only one fact should ask for it; that is the due date.
    auto fact = [&](const QString &name, const QString &key, LmLabel **extra) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(label(name, LmText::style(14, 400, LmRole::inkMuted)), 0, Qt::AlignTop);
        auto *values = new QVBoxLayout;
        values->setSpacing(2);
        LmLabel *value = label(QString(), LmText::style(14, 700, LmRole::ink), Qt::AlignRight);
        value->setObjectName(key);
        values->addWidget(value);
        if (extra) {
            *extra = label(QString(), LmText::style(13, 400, LmRole::inkMuted), Qt::AlignRight);
            (*extra)->setObjectName(QStringLiteral("dueDays"));
            values->addWidget(*extra);
        }
        line->addLayout(values, 1);
        cardLayout->addLayout(line);
        cardLayout->addSpacing(10);
        return value;
    };
    m_due = fact(QStringLiteral("Teslim tarihi"), QStringLiteral("dueDate"), &m_days);
    m_readyAt = fact(QStringLiteral("Hazır olduğu"), QStringLiteral("readyAt"), nullptr);
    m_deliveredAt = fact(QStringLiteral("Teslim edildiği"), QStringLiteral("deliveredAt"), nullptr);
    cardLayout->addSpacing(6); // 16 in all after the last fact
    // An empty layout that keeps the place of the status buttons inside the card, since
    // renderActions replaces them on each new work.
    m_actionsSlot = new QVBoxLayout;
    m_actionsSlot->setContentsMargins(0, 0, 0, 0);
    cardLayout->addLayout(m_actionsSlot);
    statusLayout->addWidget(card);
    m_smsHint = new LmLabel(QStringLiteral("SMS şablonu Ayarlar’dan düzenlenir."),
                            LmText::style(12.5, 400, LmRole::inkMuted));
    m_smsHint->setObjectName(QStringLiteral("smsHint"));
    m_smsHint->setContentsMargins(4, 10, 4, 0);
    statusLayout->addWidget(m_smsHint);
    if (m_user.can(QStringLiteral("silme"))) {
        statusLayout->addSpacing(14);
        m_deleteButton = new LmButton(
            QStringLiteral("İşi sil"), QStringLiteral("trash"), [this] { remove(); }, LmButtonKind::danger, 34);
        m_deleteButton->setObjectName(QStringLiteral("deleteWork"));
        statusLayout->addWidget(m_deleteButton, 0, Qt::AlignLeft);
    }
    statusLayout->addStretch(1);
    m_panelsLayout->addWidget(m_statusColumn, 0);
    content->addWidget(panels);

    auto *printKey = new QShortcut(QKeySequence::Print, this);
    // The key works wherever the focus is in the window. It calls the same method as the button,
    // whose guard ignores a repeat.
    printKey->setContext(Qt::WindowShortcut);
    connect(printKey, &QShortcut::activated, this, [this] { print(); });

    // Nothing is loaded yet, so these calls hide what has no content: the notice bar unless a
    // notice was passed in, the busy line and the tag offer. The width is applied by hand because
    // the signal only reports later changes. The load comes last, when each widget it renders into
    // exists.
    setNotice(m_notice);
    setBusy(false);
    renderTagOffer();
    applyWidth(m_page->contentWidth());
    load();
}

// An empty function is allowed: it hides the tag button and the offer again.
void WorkDetailScreen::setPrintTags(PrintReceipt printTags)
{
    m_printTags = std::move(printTags);
    m_tagsButton->setVisible(bool(m_printTags));
    renderTagOffer();
}

void WorkDetailScreen::offerTags()
{
    m_tagOffered = true;
    renderTagOffer();
}

// The bar needs four things: the offer was made, a print function is set, a work is loaded and it
// has items. They can arrive in any order, because offerTags, setPrintTags and showWork each end
// here and the last one to come makes the bar appear.
void WorkDetailScreen::renderTagOffer()
{
    const bool shown = m_tagOffered && m_printTags && m_work && !m_work->items.isEmpty();
    // Must be read before setVisible changes it. isVisibleTo answers relative to this screen, so
    // it also works while the window itself is not shown. The focus moves only when the bar
    // appears; otherwise each refresh would pull it away from where the user is working.
    const bool appears = shown && !m_tagOffer->isVisibleTo(this);
    m_tagOffer->setVisible(shown);
    m_tagOfferGap->setVisible(shown);
    m_tagOffer->setBusy(m_printingTags);
    if (!shown)
        return;
    m_tagOffer->setTagCount(TagPdf::tagCount(*m_work));
    if (appears)
        m_tagOffer->printButton()->setFocus(Qt::OtherFocusReason);
}

WorkDetailScreen::~WorkDetailScreen() = default;

// Covers changes only; a running load or print does not count as busy.
bool WorkDetailScreen::isBusy() const
{
    return m_changeTask->isRunning();
}

void WorkDetailScreen::load()
{
    // Cleared before rendering so that a retry without a work replaces the error view with the
    // spinner. With a work on the screen, the work stays visible during the reload.
    m_loadError.reset();
    renderState();
    // The request captures the repository and the id instead of `this`, so running it does not
    // touch the screen; only the two result callbacks do.
    WorksRepository *repository = &m_repository;
    const std::int64_t id = m_workId;
    m_loadTask->run<WorkDetail>([repository, id] { return repository->get(id); },
                                [this](WorkDetail work) { showWork(std::move(work)); },
                                [this](const LmTaskError &error) {
                                    // A refresh that fails leaves the work shown as it was.
                                    m_loadError = error.message;
                                    renderState();
                                });
}

QCoro::Task<> WorkDetailScreen::refresh()
{
    // The returned task ends when loading has stopped, whether it succeeded or not: a failure goes
    // to m_loadError and is not thrown here. The loop checks isRunning after each signal, because
    // runningChanged reports a start as well as a stop. The QPointer ends the loop if the task
    // object is deleted during the wait.
    load();
    QPointer<LmScreenTask> task = m_loadTask;
    while (task && task->isRunning())
        co_await qCoro(task.data(), &LmScreenTask::runningChanged);
}

void WorkDetailScreen::showWork(WorkDetail work)
{
    // Stored first, because the render methods below read m_work and renderWork dereferences it
    // without a check.
    m_work = std::move(work);
    m_loadError.reset();
    renderWork();
    renderState();
    renderTagOffer();
}

// The common path of changes that return the updated work. A request made while another change
// runs is dropped, not queued. The screen is updated from the answer itself, without another load,
// and m_onChanged is called after that, only on success.
void WorkDetailScreen::run(std::function<QCoro::Task<WorkUpdate>()> action)
{
    if (isBusy())
        return;
    m_changeTask->run<WorkUpdate>(
        std::move(action),
        [this](WorkUpdate update) {
            showWork(std::move(update.work));
            setNotice(update.notice);
            if (m_onChanged)
                m_onChanged();
        },
        [this](const LmTaskError &error) { changeFailed(error); });
}

void WorkDetailScreen::changeFailed(const LmTaskError &error)
{
    // Only messages of API errors are shown to the user as they are; other failures get the
    // general text.
    setNotice(LmMessage{error.isApiError ? error.message : changeFailedText, LmTone::err});
}

void WorkDetailScreen::status(WorkStatus status, bool sms)
{
    WorksRepository *repository = &m_repository;
    const std::int64_t id = m_workId;
    run([repository, id, status, sms] { return repository->setStatus(id, status, sms); });
}

// Gives true only if the user agreed and this screen still exists, so a caller may use its members
// right after a true answer. A change already running gives false without a question, and an
// exception from the dialog counts as a refusal.
QCoro::Task<bool> WorkDetailScreen::confirmChange(QString confirmLabel, QString message, QString title)
{
    if (isBusy())
        co_return false;
    QPointer<WorkDetailScreen> self(this);
    bool confirmed = false;
    try {
        QCoro::Task<bool> asking = confirmLm(this, std::move(confirmLabel), std::move(message), std::move(title), true);
        confirmed = co_await std::move(asking);
    } catch (...) {
        confirmed = false;
    }
    co_return confirmed && !self.isNull();
}

QCoro::Task<> WorkDetailScreen::cancel()
{
    QCoro::Task<bool> asking = confirmChange(
        QStringLiteral("İptal et"), QStringLiteral("İptal edilen iş daha sonra “İşleme geri al” ile açılabilir."),
        QStringLiteral("Bu iş iptal edilsin mi?"));
    // The change goes through run(), so it is dropped if another one started while the question
    // was open.
    if (co_await std::move(asking))
        status(WorkStatus::cancelled);
}

QCoro::Task<> WorkDetailScreen::remove()
{
    QCoro::Task<bool> asking
        = confirmChange(QStringLiteral("İşi sil"), QStringLiteral("İş, kalemleri ve ödemeleri kalıcı olarak silinir."),
                        QStringLiteral("Bu iş silinsin mi?"));
    if (!co_await std::move(asking))
        co_return;
    WorksRepository *repository = &m_repository;
    const std::int64_t id = m_workId;
    // Uses the task directly and not run(), because after a deletion there is no updated work to
    // show. m_onClose is called last so that nothing here touches the screen once it has been
    // closed.
    m_changeTask->run([repository, id] { return repository->remove(id); },
                      [this] {
                          if (m_onChanged)
                              m_onChanged();
                          m_onClose(QStringLiteral("İş silindi."));
                      },
                      [this](const LmTaskError &error) { changeFailed(error); });
}

QCoro::Task<> WorkDetailScreen::print()
{
    // One print at a time: a second press while the two copies are on their way does nothing.
    if (!m_work || m_printing || !m_printReceipt)
        co_return;
    // Set before the first suspension, so that a press arriving while the print is under way finds
    // it.
    m_printing = true;
    m_printButton->setBusy(true);
    QPointer<WorkDetailScreen> self(this);
    // A local copy lives in the coroutine's frame, so the function being run stays valid even if
    // the screen and its member are destroyed during the print.
    PrintReceipt printReceipt = m_printReceipt;
    bool failed = false;
    try {
        QCoro::Task<> printing = printReceipt(*m_work);
        co_await std::move(printing);
    } catch (...) {
        failed = true;
    }
    // If the screen was closed meanwhile, resetting the flag or the button would write to freed
    // memory. The print itself is not stopped by closing the screen.
    if (!self)
        co_return;
    m_printing = false;
    m_printButton->setBusy(false);
    if (failed)
        setNotice(LmMessage{printFailedText, LmTone::err});
}

QCoro::Task<> WorkDetailScreen::printTags()
{
    if (!m_work || m_printingTags || !m_printTags)
        co_return;
    QPointer<WorkDetailScreen> self(this);
    // A snapshot: the count in the question and the tags printed come from the same work, even if
    // a refresh replaces m_work while the question is open.
    const WorkDetail work = *m_work;
    const int count = TagPdf::tagCount(work);
    // 20 tags print at once, 21 ask first.
    if (count > manyTags) {
        QCoro::Task<bool> asking = confirmLm(this, QStringLiteral("Yazdır"),
                                             QString::number(count) + QStringLiteral(" etiket yazdırılacak."),
                                             QStringLiteral("Etiketler yazdırılsın mı?"));
        const bool go = co_await std::move(asking);
        // The flag is tested again because it is not set while the question is open, so another
        // press may have started a print in the meantime.
        if (!self || !go || m_printingTags)
            co_return;
    }
    m_printingTags = true;
    m_tagsButton->setBusy(true);
    // Passes the busy state on to the button in the offer bar, which prints the same tags as the
    // one in the header.
    renderTagOffer();
    PrintReceipt print = m_printTags;
    bool failed = false;
    try {
        QCoro::Task<> printing = print(work);
        co_await std::move(printing);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    m_printingTags = false;
    m_tagsButton->setBusy(false);
    // After a failure the offer stays, so the user can try again from it. A successful print
    // withdraws it, whichever of the two buttons started it.
    if (failed) {
        setNotice(LmMessage{tagsFailedText, LmTone::err});
    } else {
        m_tagOffered = false; // printed: nothing more to offer
    }
    renderTagOffer();
}

void WorkDetailScreen::pay(PaymentMethod method, double amount)
{
    WorksRepository *repository = &m_repository;
    const std::int64_t id = m_workId;
    run([repository, id, method, amount] { return repository->addPayment(id, method, amount); });
}

// The payment is taken by value because the coroutine uses it after the question, when a reference
// into the caller's data might no longer be valid.
QCoro::Task<> WorkDetailScreen::deletePayment(Payment payment)
{
    // The message shows amount, method and time, so the user can tell which of several payments is
    // meant.
    QCoro::Task<bool> asking = confirmChange(QStringLiteral("Sil"),
                                             para(payment.amount) + QStringLiteral(" · ") + payment.method.label()
                                                 + QStringLiteral(" · ") + tarihSaat(payment.createdAt),
                                             QStringLiteral("Bu ödeme kaydı silinsin mi?"));
    if (!co_await std::move(asking))
        co_return;
    WorksRepository *repository = &m_repository;
    const std::int64_t id = m_workId;
    const std::int64_t paymentId = payment.id;
    run([repository, id, paymentId] { return repository->deletePayment(id, paymentId); });
}

void WorkDetailScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    // With no notice the bar keeps its old message, which does not matter because it is hidden
    // just below.
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeGap->setVisible(m_notice.has_value());
    m_noticeBar->setVisible(m_notice.has_value());
}

void WorkDetailScreen::setBusy(bool busy)
{
    m_busyGap->setVisible(busy);
    m_busyLine->setVisible(busy);
    // The list holds guarded pointers, since renderActions replaces these buttons; an entry whose
    // widget is gone is null and skipped. The back and print buttons are not in the list and stay
    // usable during a change.
    for (const QPointer<QWidget> &button : std::as_const(m_changeButtons)) {
        if (button)
            button->setEnabled(!busy);
    }
    if (m_deleteButton)
        m_deleteButton->setEnabled(!busy);
    if (m_payments)
        m_payments->setBusy(busy);
}

void WorkDetailScreen::applyWidth(int contentWidth)
{
    // A width of 0 means there is no usable layout yet; acting on it would switch to the narrow
    // form for nothing.
    if (contentWidth <= 0)
        return;
    const bool wide = contentWidth >= wideWidth;
    const bool compact = contentWidth < compactWidth;
    if (wide != m_wide) {
        m_wide = wide;
        m_panelsLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    if (wide)
        m_statusColumn->setFixedWidth(340);
    else {
        // setFixedWidth sets both the minimum and the maximum, so both must be undone before the
        // column can take the full width under the items.
        m_statusColumn->setMinimumWidth(0);
        m_statusColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The two forms of the items table have different rows, so crossing the limit means rebuilding
    // it. Without a work there is nothing to rebuild, and the first renderItems will read the
    // stored flag.
    if (compact != m_compact) {
        m_compact = compact;
        if (m_work)
            renderItems();
    }
}

// Chooses one of three views: the content once there is a work, the spinner while there is neither
// a work nor an error, and the error view when the first load failed. A work takes precedence over
// an error, so a failed refresh does not replace what is shown.
void WorkDetailScreen::renderState()
{
    m_content->setVisible(m_work.has_value());
    m_loading->setVisible(!m_work && !m_loadError);
    // The old error view is built anew each time so that it carries the current message. It is
    // deleted later and not at once, because its own retry button leads here through load() while
    // the click is still being handled.
    if (m_failure) {
        m_failure->hide();
        m_failure->deleteLater();
        m_failure = nullptr;
    }
    if (m_work || !m_loadError)
        return;
    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *back = new LmButton(
        QStringLiteral("İşlere dön"), QString(), [this] { m_onClose(std::nullopt); }, LmButtonKind::ghost);
    back->setObjectName(QStringLiteral("backFromError"));
    row->addWidget(back);
    auto *retry = new LmButton(
        QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [this] { load(); }, LmButtonKind::brand);
    retry->setObjectName(QStringLiteral("retryLoad"));
    row->addWidget(retry);
    m_failure = new LmEmpty(QStringLiteral("alert"), QStringLiteral("İş açılamadı"), *m_loadError, actions);
    m_page->contentLayout()->insertWidget(0, m_failure);
}

// Needs a loaded work. Texts that always exist are refilled in place, while the status buttons and
// the items are built again because their number and kind depend on the work.
void WorkDetailScreen::renderWork()
{
    const WorkDetail &work = *m_work;
    m_title->setText(QStringLiteral("Fiş ") + work.receiptNo);
    m_statusPill->setText(work.status.label());
    m_statusPill->setTone(work.status.tone());
    m_subtitle->setText(work.customerName + QStringLiteral(" · ") + telefon(work.customerPhone) + QStringLiteral(" · ")
                        + tarihSaat(work.createdAt));
    renderFacts();
    renderActions();
    renderItems();
    if (m_payments)
        m_payments->setWork(work);
    // The status buttons were just created enabled, so the current busy state has to be applied to
    // them.
    setBusy(isBusy());
}

void WorkDetailScreen::renderFacts()
{
    const WorkDetail &work = *m_work;
    m_due->setText(tarih(work.dueDate));
    m_readyAt->setText(tarihSaat(work.readyAt));
    m_deliveredAt->setText(tarihSaat(work.deliveredAt));
    // Only these two statuses still have a deadline to meet; a delivered or cancelled work shows
    // no day count and no SMS hint.
    const bool open = work.status == WorkStatus::inProgress || work.status == WorkStatus::ready;
    if (work.dueDate && open) {
        // A result of -3 reads "3 gün gecikti" in the error colour, 0 reads "bugün" and 2 reads "2
        // gün kaldı". The style is set in both branches because the label is reused and would
        // otherwise keep the colour of the previous work.
        const std::int64_t d = kalanGun(*work.dueDate, QDateTime::currentDateTime());
        if (d < 0) {
            m_days->setText(QString::number(-d) + QStringLiteral(" gün gecikti"));
            m_days->setTextStyle(LmText::style(13, 700, LmRole::errFg));
        } else {
            m_days->setText(d == 0 ? QStringLiteral("bugün") : QString::number(d) + QStringLiteral(" gün kaldı"));
            m_days->setTextStyle(LmText::style(13, 400, LmRole::inkMuted));
        }
        m_days->show();
    } else {
        m_days->setText(QString());
        m_days->hide();
    }
    // Pointing to Ayarlar only helps those who can open it.
    m_smsHint->setVisible(open && m_user.can(QStringLiteral("ayarlar")));
}

void WorkDetailScreen::renderActions()
{
    retire(m_actions);
    // The retired buttons still exist until the event loop deletes them, so their entries are
    // dropped here and setBusy deals only with the new ones.
    m_changeButtons.clear();
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("statusActions"));
    auto *l = new QVBoxLayout(actions);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    auto button = [&](const QString &text, const QString &icon, LmButtonKind kind, const QString &key,
                      std::function<void()> action) {
        auto *b = new LmButton(text, icon, std::move(action), kind, 42);
        b->setObjectName(key);
        l->addWidget(b);
        // Registering each button here is what lets setBusy lock it; a button added without this
        // helper would stay clickable during a change.
        m_changeButtons.append(b);
        return b;
    };
    auto back = [&] {
        button(QStringLiteral("İşleme geri al"), QStringLiteral("refresh"), LmButtonKind::ghost,
               QStringLiteral("markInProgress"), [this] { status(WorkStatus::inProgress); });
    };
    auto cancelButton = [&] {
        button(QStringLiteral("İptal et"), QStringLiteral("x"), LmButtonKind::ghost, QStringLiteral("cancelWork"),
               [this] { cancel(); });
    };
    switch (m_work->status.value()) {
    case WorkStatus::inProgress: {
        auto *check = new LineCheckBox(QStringLiteral("Müşteriye “hazır” SMS’i gönder"));
        check->setObjectName(QStringLiteral("smsCheck"));
        // The choice is kept in the screen and not in the box, because the box is built again with
        // each new work and would lose it.
        check->setChecked(m_sendSms);
        connect(check, &QCheckBox::toggled, this, [this](bool on) { m_sendSms = on; });
        l->addWidget(check);
        // The box is locked with the buttons, so the choice cannot change while a request is
        // running.
        m_changeButtons.append(check);
        l->addSpacing(6 - l->spacing());
        // m_sendSms is read at the click, not when the button is made, so the latest state of the
        // box counts.
        button(QStringLiteral("Hazır olarak işaretle"), QStringLiteral("check"), LmButtonKind::brand,
               QStringLiteral("markReady"), [this] { status(WorkStatus::ready, m_sendSms); });
        cancelButton();
        break;
    }
    case WorkStatus::ready:
        button(QStringLiteral("Teslim edildi"), QStringLiteral("package"), LmButtonKind::brand,
               QStringLiteral("markDelivered"), [this] { status(WorkStatus::delivered); });
        // Asks for the status the work already has, this time with the SMS flag set regardless of
        // the check box.
        button(QStringLiteral("SMS’i yeniden gönder"), QStringLiteral("message"), LmButtonKind::ghost,
               QStringLiteral("resendSms"), [this] { status(WorkStatus::ready, true); });
        back();
        cancelButton();
        break;
    // From both closed statuses the only step offered is back to work in progress.
    case WorkStatus::delivered:
    case WorkStatus::cancelled:
        back();
        break;
    }
    m_actions = actions;
    m_actionsSlot->addWidget(actions);
}

// Builds the whole table anew from m_work, which must be set. It runs for each new work and again
// when the width crosses the compact limit.
void WorkDetailScreen::renderItems()
{
    retire(m_items);
    const WorkDetail &work = *m_work;
    // Prices and the total show to every user: whoever takes a work in enters them and prints them
    // on the receipt. Only the payments panel needs "odeme".
    const LmTextStyle strong = LmText::style(14.5, 700, LmRole::ink);
    const LmTextStyle plain = LmText::style(14.5, 400, LmRole::ink);
    const LmTextStyle small = LmText::style(12.5, 400, LmRole::inkMuted);

    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    constexpr int inset = 22;
    // The wide form has a header with four columns. The compact form has no column titles, so it
    // starts with a plain line and moves quantity and unit price into the item's text.
    if (!m_compact) {
        auto *strip = new Strip;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(inset, 9, inset, 9);
        row->setSpacing(0);
        const LmTextStyle head = LmText::style(12, 700, LmRole::inkMuted);
        row->addWidget(label(QStringLiteral("İşlem"), head), 1);
        row->addWidget(cell(QStringLiteral("Adet"), head, 60));
        row->addWidget(cell(QStringLiteral("Birim"), head, 100));
        row->addWidget(cell(QStringLiteral("Tutar"), head, 110));
        l->addWidget(strip);
    } else {
        l->addWidget(new Divider);
    }
    for (int i = 0; i < work.items.size(); ++i) {
        const WorkItem &item = work.items[i];
        // Lines go between items only, since the header or the first divider already closes off
        // the top.
        if (i > 0)
            l->addWidget(new Divider);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("item-%1").arg(i));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(inset, 12, inset, 12);
        row->setSpacing(0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        if (m_compact) {
            // A quantity of 2 gives "2 × " before the name, with the unit price in small type
            // below.
            texts->addWidget(label(QString::number(item.qty) + QStringLiteral(" × ") + item.name, strong));
            texts->addWidget(label(QStringLiteral("Birim ") + para(item.price), small));
        } else {
            texts->addWidget(label(item.name, strong));
        }
        if (item.note)
            texts->addWidget(label(*item.note, small));
        row->addLayout(texts, 1);
        if (!m_compact) {
            row->addWidget(cell(QString::number(item.qty), plain, 60), 0, Qt::AlignTop);
            row->addWidget(cell(para(item.price), plain, 100), 0, Qt::AlignTop);
        }
        // The amount keeps its column in both forms; in the compact one it is bold, to match the
        // bold text beside it.
        row->addWidget(cell(para(item.lineAmount()), m_compact ? strong : plain, 110), 0, Qt::AlignTop);
        l->addWidget(line);
    }
    {
        l->addWidget(new Divider);
        auto *footer = new QWidget;
        footer->setObjectName(QStringLiteral("itemsFooter"));
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(inset, 14, inset, 14);
        row->setSpacing(12);
        row->addWidget(label(QStringLiteral("Toplam"), strong, Qt::AlignRight), 1);
        // Same width and side margins as the amount cells above, so the total stands right under
        // them.
        LmLabel *total = cell(para(work.total), LmText::style(15.5, 700, LmRole::ink), 110);
        total->setObjectName(QStringLiteral("itemsTotal"));
        row->addWidget(total);
        l->addWidget(footer);
    }
    if (work.note) {
        auto *note = new QWidget;
        note->setObjectName(QStringLiteral("workNote"));
        auto *row = new QHBoxLayout(note);
        row->setContentsMargins(inset, 4, inset, 18);
        row->setSpacing(8);
        row->addWidget(new LmIcon(QStringLiteral("alert"), 16, LmInk(LmRole::warnFg)), 0, Qt::AlignTop);
        row->addWidget(label(*work.note, LmText::style(14, 500, LmRole::warnFg)), 1);
        l->addWidget(note);
    } else {
        // The note brings its own 18 pixels of space at the bottom; without one, this smaller gap
        // ends the panel.
        l->addSpacing(6);
    }
    auto *panel = new LmPanel(QStringLiteral("İşlemler"), body, QString(), true);
    panel->setObjectName(QStringLiteral("itemsPanel"));
    // Remembered so that the next call can retire it. The slot layout keeps the new panel above
    // the payments panel, however often it is rebuilt.
    m_items = panel;
    m_itemsSlot->addWidget(panel);
}

} // namespace lumora
