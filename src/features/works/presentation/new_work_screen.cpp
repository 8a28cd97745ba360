/*
 * Builds the form for a new work, keeps its layout in step with the page width, and turns its
 * contents into a NewWork for the repository. The items editor and the customer picker hold their
 * own input; the screen reads them when it saves and relinks the tab order when they report a
 * change. save() checks the input, packs it and runs createWithDueDate on m_saveTask; success goes
 * to m_onSaved, failure to the error bar. A due date from the picker, the clear button or the
 * server goes through setDueDate, so m_dueDate and the box agree.
 */
#include "features/works/presentation/new_work_screen.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/new_work_customer.h"
#include "features/works/presentation/new_work_fields.h"
#include "features/works/presentation/new_work_items.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

const QString kCustomerMessage = QStringLiteral("Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
const QString kItemsMessage = QStringLiteral("En az bir işlem kalemi girin.");
// Used when a save fails without an API error; API errors show their own message instead.
const QString kSaveFailed = QStringLiteral("İş kaydedilemedi, lütfen tekrar deneyin.");

LmLabel *fieldLabel(const QString &text)
{
    return new LmLabel(text, LmText::style(13, 600, LmInk(LmRole::inkSoft)));
}

// Saves the work. Without a due date the server would put its default on it unseen: that default
// is asked for first (again, when it could not be had when the screen opened) and handed to
// `show`, so the box shows the date that is saved. Should it fail once more, the server decides.
QCoro::Task<WorkUpdate> createWithDueDate(std::shared_ptr<WorksRepository> works, NewWork work,
                                          std::function<void(QDate)> show)
{
    if (!work.dueDate) {
        std::optional<QDateTime> fallback;
        try {
            QCoro::Task<QDateTime> asking = works->defaultDueDate();
            fallback = co_await std::move(asking);
        } catch (...) {
            // A failed request for the default must not stop the save: the exception ends here and
            // the work is created with dueDate still empty.
            fallback.reset();
        }
        // An invalid QDateTime counts as no answer, so no invalid date is shown or sent.
        if (fallback && fallback->isValid()) {
            work.dueDate = fallback->date();
            // Called before the work is created, so the date stays in the box even if the creation
            // then fails, and a second try sends it as the form's own date.
            show(*work.dueDate);
        }
    }
    QCoro::Task<WorkUpdate> creating = works->create(std::move(work));
    WorkUpdate update = co_await std::move(creating);
    co_return update;
}

} // namespace

const QStringList &NewWorkScreen::presets()
{
    return NewWorkItemsEditor::presets();
}

NewWorkScreen::NewWorkScreen(std::shared_ptr<WorksRepository> repository,
                             std::shared_ptr<CustomersRepository> customers,
                             std::function<void(const WorkUpdate &)> onSaved, std::function<void()> onLogout,
                             std::optional<CustomerRef> initialCustomer, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_onSaved(std::move(onSaved))
    , m_onLogout(std::move(onLogout))
{
    setObjectName(QStringLiteral("newWorkScreen"));
    m_pickDate = [](QWidget *screen, QDate initial, QDate first, QDate last) {
        return pickLmDate(screen, QStringLiteral("Teslim tarihi"), initial, first, last);
    };
    // Shared by both tasks and the customer picker; an empty m_onLogout is tolerated.
    auto logout = [this] {
        if (m_onLogout)
            m_onLogout();
    };
    m_saveTask = new LmScreenTask(this, logout, LmScreenTask::Mode::Exclusive);
    m_defaultsTask = new LmScreenTask(this, logout);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new LmPage;
    outer->addWidget(m_page);

    // The error bar: the kit's notice, under the keys the form has always had.
    m_errorBar = new LmNotice(LmMessage{QString(), LmTone::err}, [this] { setError(std::nullopt); });
    m_errorBar->setObjectName(QStringLiteral("newWorkErrorBar"));
    // Both lookups are used without a null check, so the notice must have children with these
    // names. After the renaming they can be found only under the new names.
    m_errorBar->findChild<QWidget *>(QStringLiteral("noticeText"))->setObjectName(QStringLiteral("newWorkError"));
    m_errorBar->findChild<QWidget *>(QStringLiteral("noticeClose"))->setObjectName(QStringLiteral("newWorkErrorClose"));
    // 16 between the bar and the panels, only while it shows.
    auto *errorSlot = new QWidget;
    errorSlot->setObjectName(QStringLiteral("newWorkErrorSlot"));
    auto *slotLayout = new QVBoxLayout(errorSlot);
    slotLayout->setContentsMargins(0, 0, 0, 16);
    // This makes errorSlot the parent of m_errorBar. setError() relies on that: it shows and hides
    // parentWidget(), so the margin of 16 goes away together with the bar.
    slotLayout->addWidget(m_errorBar);
    m_page->addWidget(errorSlot);
    errorSlot->hide();

    auto *columnsBox = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, columnsBox);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(20);
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(20);
    m_right = new QWidget;
    auto *rightColumn = new QVBoxLayout(m_right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(20);
    // The left column has the stretch and takes the spare width, while the right one keeps its
    // own. Top alignment keeps the shorter column from being stretched to the height of the longer
    // one.
    m_columns->addWidget(left, 1, Qt::AlignTop);
    m_columns->addWidget(m_right, 0, Qt::AlignTop);
    m_page->addWidget(columnsBox);

    // --- items panel
    m_items = new NewWorkItemsEditor;
    // linkTabOrder() reads widgets that are created further down, so this signal must not fire
    // before the constructor has made them all.
    connect(m_items, &NewWorkItemsEditor::rowsChanged, this, [this] { linkTabOrder(); });
    auto *itemsPanel = new LmPanel(QStringLiteral("İşlem kalemleri"), m_items,
                                   QStringLiteral("Yapılacak işleri ve fiyatlarını ekleyin"));
    itemsPanel->setObjectName(QStringLiteral("itemsPanel"));
    leftColumn->addWidget(itemsPanel);

    // --- note panel
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("newWorkNote"));
    m_note->setPlaceholderText(QStringLiteral("Ölçü, özel istek vb. (isteğe bağlı)"));
    // Without this, Tab would insert a tab character and the keyboard path through the form would
    // end here.
    m_note->setTabChangesFocus(true);
    {
        // The note is between two and five text lines high plus a fixed 34: with a line spacing of
        // 20 that is 74 to 134 pixels.
        const int line = QFontMetrics(m_note->font()).lineSpacing();
        m_note->setMinimumHeight(2 * line + 34);
        m_note->setMaximumHeight(5 * line + 34);
    }
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_note->toPlainText();
        // setPlainText() emits textChanged again, but the nested call finds exactly 1000
        // characters and stops. It also puts the cursor at the start, so the cursor is moved back
        // to the end for further typing.
        if (text.size() > 1000) {
            m_note->setPlainText(text.left(1000));
            m_note->moveCursor(QTextCursor::End);
        }
    });
    auto *notePanel = new LmPanel(QStringLiteral("Not"), m_note);
    notePanel->setObjectName(QStringLiteral("notePanel"));
    leftColumn->addWidget(notePanel);

    // --- customer panel
    m_customer = new NewWorkCustomerPicker(std::move(customers), std::move(initialCustomer), logout);
    connect(m_customer, &NewWorkCustomerPicker::resultsChanged, this, [this] { linkTabOrder(); });
    // A customer chosen by keyboard leads straight on to the first item's name, so the hands can
    // stay on the keys.
    connect(m_customer, &NewWorkCustomerPicker::chosenWithKeys, this,
            [this] { m_items->firstField()->setFocus(Qt::OtherFocusReason); });
    auto *customerPanel = new LmPanel(QStringLiteral("Müşteri"), m_customer);
    customerPanel->setObjectName(QStringLiteral("customerPanel"));
    rightColumn->addWidget(customerPanel);

    // --- delivery panel
    auto *delivery = new QWidget;
    {
        auto *column = new QVBoxLayout(delivery);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(fieldLabel(QStringLiteral("Teslim tarihi")));
        column->addSpacing(6);
        m_dueBox = new LmDateField(QStringLiteral("dueDate"));
        connect(m_dueBox, &QAbstractButton::clicked, this, [this] { pickDate(); });
        connect(m_dueBox->clearButton(), &QAbstractButton::clicked, this, [this] {
            // Clearing counts as the user's input, so hasUnsavedInput() reports it although the
            // date is now empty. An empty date still lets the server's default in, either from
            // m_defaultsTask or while saving.
            m_dueDateTouched = true;
            setDueDate(std::nullopt);
        });
        column->addWidget(m_dueBox);
        column->addSpacing(14);
        auto *advanceLabel = new LmLabel(QString(), LmText::style(13, 600, LmInk(LmRole::inkSoft)));
        advanceLabel->setSpans({{QStringLiteral("Peşin alınan  "), LmText::style(13, 600, LmInk(LmRole::inkSoft))},
                                {QStringLiteral("(isteğe bağlı)"), LmText::style(12, 400, LmInk(LmRole::inkMuted))}});
        column->addWidget(advanceLabel);
        column->addSpacing(6);
        m_advance = new QLineEdit;
        m_advance->setObjectName(QStringLiteral("advance"));
        m_advance->setPlaceholderText(QStringLiteral("0"));
        m_advance->setMinimumHeight(46);
        m_advance->setValidator(amountValidator(m_advance));
        m_advance->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        addSuffix(m_advance, QStringLiteral("₺"));
        // Text that tutarCoz cannot read counts as an advance of 0; rest() and save() read the
        // field the same way, so the figures agree.
        connect(m_advance, &QLineEdit::textChanged, this,
                [this] { m_items->setAdvance(tutarCoz(m_advance->text()).value_or(0)); });
        column->addWidget(m_advance);
        column->addSpacing(14);
        column->addWidget(fieldLabel(QStringLiteral("Ödeme yöntemi")));
        column->addSpacing(6);
        m_method = new LmComboBox;
        m_method->setObjectName(QStringLiteral("paymentMethod"));
        m_method->setMinimumHeight(46);
        // The entries must stay in the order of PaymentMethod::all(), because save() uses the
        // current index to look up the method there and does not read the item data.
        for (PaymentMethod method : PaymentMethod::all())
            m_method->addItem(method.label(), int(method.value()));
        LmClickCursor::apply(m_method);
        column->addWidget(m_method);
        column->addSpacing(20);
        m_saveButton = new LmButton(
            QStringLiteral("İşi kaydet"), QStringLiteral("check"), [this] { save(); }, LmButtonKind::brand, 48);
        m_saveButton->setObjectName(QStringLiteral("saveWork"));
        m_saveButton->setToolTip(QStringLiteral("Kaydet (Ctrl+S)"));
        column->addWidget(m_saveButton);
    }
    auto *deliveryPanel = new LmPanel(QStringLiteral("Teslim ve ödeme"), delivery);
    deliveryPanel->setObjectName(QStringLiteral("deliveryPanel"));
    rightColumn->addWidget(deliveryPanel);
    m_page->contentLayout()->addStretch(1);

    // Key_Return is the main Enter key and Key_Enter the one on the keypad, so both are
    // registered.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Save), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        // The shortcuts work wherever the focus is in the window, also inside the note or the item
        // fields.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &NewWorkScreen::save);
    }

    connect(m_page, &LmPage::contentWidthChanged, this, &NewWorkScreen::applyWidth);
    // Needs every widget of the chain, so it comes after all panels are built.
    linkTabOrder();
    setDueDate(std::nullopt);
    // Sets the first layout by hand; later changes arrive through contentWidthChanged.
    applyWidth(m_page->contentWidth());
    // Where the shell puts the cursor when the form opens: the customer search, or the first item
    // when the customer came with the form.
    setFocusProxy(m_customer->selected() ? m_items->firstField() : m_customer->searchField());

    // The server's default due date, unless a date has been set by then.
    auto works = m_repository;
    // The request captures the repository and not the screen. Its answer leaves m_dueDateTouched
    // alone, so a form holding only the server's date does not count as unsaved input.
    m_defaultsTask->run([works] { return works->defaultDueDate(); },
                        [this](QDateTime date) {
                            if (!m_dueDate)
                                setDueDate(date.date());
                        });
}

NewWorkScreen::~NewWorkScreen() = default;

const std::optional<CustomerRef> &NewWorkScreen::selectedCustomer() const
{
    return m_customer->selected();
}

int NewWorkScreen::rowCount() const
{
    return m_items->rowCount();
}

double NewWorkScreen::total() const
{
    return m_items->total();
}

double NewWorkScreen::rest() const
{
    // With a total of 500, an advance of 200 leaves 300; an advance of 600 gives 0 and not -100.
    const double left = total() - tutarCoz(m_advance->text()).value_or(0);
    return left > 0 ? left : 0;
}

bool NewWorkScreen::hasUnsavedInput() const
{
    // After a successful save the fields are still filled, but nothing in them can be lost any
    // more.
    if (m_saved)
        return false;
    // Of the due date only the user's own change counts. The payment method is not looked at, so
    // changing it alone does not make the form unsaved.
    return m_items->hasUnsavedInput() || m_customer->hasUnsavedInput() || m_dueDateTouched
        || !m_note->toPlainText().isEmpty() || !m_advance->text().isEmpty();
}

void NewWorkScreen::linkTabOrder()
{
    // In the order a work is taken in at the counter: customer, presets, rows, "Kalem ekle", note,
    // delivery; the form opens in the customer search.
    std::vector<QWidget *> chain = m_customer->tabChain();
    for (QWidget *w : m_items->tabChain())
        chain.push_back(w);
    chain.push_back(m_note);
    chain.push_back(m_dueBox);
    chain.push_back(m_advance);
    chain.push_back(m_method);
    chain.push_back(m_saveButton);
    // Each call puts the second widget right after the first, so the pairs have to be linked front
    // to back: A-B, then B-C, then C-D.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void NewWorkScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorBar->setMessage(LmMessage{m_error.value_or(QString()), LmTone::err});
    m_errorBar->parentWidget()->setVisible(m_error.has_value());
    // The save button sits at the end of the right column, so the bar at the top may be scrolled
    // out of sight when a save is refused.
    if (m_error)
        m_page->scrollArea()->ensureWidgetVisible(m_errorBar);
}

void NewWorkScreen::setDueDate(std::optional<QDate> date)
{
    // Does not mark the date as touched; callers do that themselves when the change comes from the
    // user.
    m_dueDate = date;
    m_dueBox->setDate(date);
}

void NewWorkScreen::pickDate()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 2, 1, 1);
    // The range runs from 1 January of last year to 1 January two years ahead. A date outside it
    // only opens the picker at the nearer end; m_dueDate itself stays until a day is chosen.
    const QDate initial = std::clamp(m_dueDate.value_or(today), first, last);
    // The coroutine takes what it needs by value: the screen may be gone when the picker answers.
    auto picking = [](QPointer<NewWorkScreen> screen, DatePicker pick, QDate from, QDate firstDay,
                      QDate lastDay) -> QCoro::Task<> {
        // `pick` is the coroutine's own copy, so it outlives m_pickDate if the screen is destroyed
        // during the wait.
        QCoro::Task<std::optional<QDate>> picked = pick(screen, from, firstDay, lastDay);
        const std::optional<QDate> chosen = co_await std::move(picked);
        // No chosen day leaves both the date and m_dueDateTouched as they were.
        if (!screen || !chosen)
            co_return;
        screen->m_dueDateTouched = true;
        screen->setDueDate(*chosen);
    };
    // The returned task is dropped on purpose-free terms: a QCoro task starts at once and runs on
    // without its handle.
    picking(QPointer<NewWorkScreen>(this), m_pickDate, initial, first, last);
}

void NewWorkScreen::applyWidth(int contentWidth)
{
    m_twoColumns = contentWidth >= twoColumnWidth;
    m_columns->setDirection(m_twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_twoColumns)
        m_right->setFixedWidth(340);
    else {
        // setFixedWidth() sets both the minimum and the maximum, so both must be released or the
        // stacked column would stay 340 wide.
        m_right->setMinimumWidth(0);
        m_right->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The items panel's content: the left column minus the panel's insets.
    const int leftWidth = m_twoColumns ? contentWidth - 340 - 20 : contentWidth;
    // The 340 and 20 repeat the right column's width and the column spacing and must change with
    // them. At 900 the items get 900 - 360 - 44 = 496, below 560, so the rows are compact; from
    // 964 on they fit on one line. Stacked at 700 they get 656 and are not compact.
    m_items->setCompact(leftWidth - 2 * 22 < compactRowsWidth);
}

void NewWorkScreen::save()
{
    // The shortcuts call this too, so a busy button alone would not keep the same work from being
    // sent twice.
    if (m_saving)
        return;
    const std::optional<CustomerRef> &selected = m_customer->selected();
    if (!selected && m_customer->newName().isEmpty()) {
        setError(kCustomerMessage);
        return;
    }
    const QList<NewWorkItem> items = m_items->items();
    // items() returns only named rows, so a form whose rows all lack a name is refused here as
    // well.
    if (items.isEmpty()) {
        setError(kItemsMessage);
        m_items->firstField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    NewWork work;
    if (selected)
        work.customerId = selected->id;
    work.name = m_customer->newName();
    work.phone = m_customer->newPhone();
    work.items = items;
    work.dueDate = m_dueDate;
    work.note = m_note->toPlainText().trimmed();
    work.advance = tutarCoz(m_advance->text()).value_or(0);
    // A combo box without a selection has index -1, which is raised to 0 and gives the first
    // method.
    work.method = PaymentMethod::all()[size_t(std::max(0, m_method->currentIndex()))];

    m_saving = true;
    m_saveButton->setBusy(true);
    setError(std::nullopt);
    auto works = m_repository;
    QPointer<NewWorkScreen> self(this);
    // Holds a QPointer, so it does nothing once the screen is gone, and it leaves a date already
    // in the box alone.
    auto show = [self](QDate date) {
        if (self && !self->m_dueDate)
            self->setDueDate(date);
    };
    // Everything is captured by value, so the request does not read the form again after this
    // point.
    m_saveTask->run([works, work, show] { return createWithDueDate(works, work, show); },
                    [this](WorkUpdate update) {
                        // Saving stays set: the shell replaces this screen.
                        m_saved = true;
                        // m_saved is set before this call, so a callback that asks
                        // hasUnsavedInput() already gets false.
                        if (m_onSaved)
                            m_onSaved(update);
                    },
                    [this](const LmTaskError &error) {
                        // Unlocks the form for another try; the input is untouched.
                        m_saving = false;
                        m_saveButton->setBusy(false);
                        setError(error.isApiError ? error.message : kSaveFailed);
                    });
}

} // namespace lumora
