/*
 * Runs the dialog that adds or edits a customer and hands the saved result to a waiting coroutine.
 * showCustomerForm() creates the form and waits; save() collects the fields, passes them to the
 * repository and accepts the dialog on success, while a failure stays on screen as a notice. The
 * cancel and close buttons leave at once through discard(), whereas reject() asks first if the
 * inputs differ from their starting texts. A new customer also gets a consent choice and an SMS
 * code, whose button is locked for a time after each attempt.
 */
#include "features/customers/presentation/customer_form.h"

#include "core/format/format.h"
#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "features/customers/presentation/customer_tasks.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace lumora {

namespace {

// Milliseconds, so 15 seconds, counted from the answer to an attempt and not from the click.
constexpr int kCodeLockMs = 15000;
// Counted as QString::size() counts, in UTF-16 units.
constexpr int kNoteLimit = 1000;

// Keeps only the characters a field allows, so a paste with other characters loses just those.
class KeepOnlyValidator : public QValidator
{
public:
    KeepOnlyValidator(std::function<bool(QChar)> allowed, QObject *parent)
        : QValidator(parent)
        , m_allowed(std::move(allowed))
    {
    }
    // Rewrites the text in place and accepts whatever is left, even an empty text; it filters
    // input but never judges whether a value is complete.
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int newPos = pos;
        for (int i = 0; i < input.size(); ++i) {
            // Only characters dropped before the cursor move it back: "05a3" with the cursor at 3
            // becomes "053" with the cursor at 2.
            if (m_allowed(input[i]))
                kept.append(input[i]);
            else if (i < pos)
                --newPos;
        }
        input = kept;
        pos = newPos;
        return Acceptable;
    }

private:
    std::function<bool(QChar)> m_allowed;
};

// QChar::isDigit() would also accept the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The edit has no parent yet, so the caller has to place it in the form. The length limit also
// cuts pasted text.
QLineEdit *lineEdit(const QString &name, int maxLength, Qt::InputMethodHints hints, const QString &placeholder = {})
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setInputMethodHints(hints);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

// With `existing` the form edits that customer, without it a new one is made. The base class is
// initialised before m_existing takes `existing` over, so the titles can still test it.
CustomerForm::CustomerForm(QWidget *parent, bool consentRequired, CustomersRepository &repository,
                           std::optional<CustomerDetail> existing)
    : LmDialogFrame(parent, existing ? QStringLiteral("Müşteriyi düzenle") : QStringLiteral("Yeni müşteri"),
                    existing ? QStringLiteral("Bilgileri güncelleyin.") : QStringLiteral("Bilgileri girin, kaydedin."),
                    480)
    , m_repository(repository)
    , m_existing(std::move(existing))
    , m_consentRequired(consentRequired)
{
    setObjectName(QStringLiteral("customerForm"));
    // The form has no sign-out of its own: every refusal, a 401 included, is shown on top of it.
    m_saving = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    // A task of its own, so sending a code and saving have separate running states.
    m_sending = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    m_codeLock = new QTimer(this);
    m_codeLock->setObjectName(QStringLiteral("codeLockTimer"));
    m_codeLock->setSingleShot(true);
    m_codeLock->setInterval(kCodeLockMs);

    m_notice = new LmNotice(LmMessage{});
    m_notice->hide();
    // The box carries the 14-px gap below the notice, so hiding the box removes the gap as well.
    auto *noticeBox = new QWidget;
    auto *noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->setContentsMargins(0, 0, 0, 14);
    noticeLayout->addWidget(m_notice);
    addBody(noticeBox);

    // Kept in the form in which the inputs show them, the phone already formatted, because
    // hasUnsavedInput() compares texts. Compared with the raw stored phone, an untouched form
    // could look changed.
    m_initialName = m_existing ? m_existing->name : QString();
    m_initialPhone = m_existing ? telefon(m_existing->phone) : QString();
    m_initialEmail = m_existing ? m_existing->email.value_or(QString()) : QString();
    m_initialNote = m_existing ? m_existing->note.value_or(QString()) : QString();
    if (m_initialPhone == QStringLiteral("—"))
        m_initialPhone.clear(); // an empty phone shows as a dash elsewhere, never in an input

    m_name = lineEdit(QStringLiteral("customerName"), 150, Qt::ImhNoPredictiveText);
    m_name->setText(m_initialName);
    lmCapitaliseWords(m_name);
    addBody(new LmField(QStringLiteral("Ad soyad"), m_name));

    m_phone
        = lineEdit(QStringLiteral("customerPhone"), 16, Qt::ImhDialableCharactersOnly, QStringLiteral("5XX XXX XX XX"));
    // Blanks and "+" stay, other signs go: a pasted "(0532) 123-45" becomes "0532 12345".
    m_phone->setValidator(new KeepOnlyValidator(
        [](QChar c) { return isAsciiDigit(c) || c == QLatin1Char('+') || c == QLatin1Char(' '); }, m_phone));
    m_phone->setText(m_initialPhone);
    addBody(new LmField(QStringLiteral("Cep telefonu"), m_phone));

    m_email = lineEdit(QStringLiteral("customerEmail"), 150, Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setText(m_initialEmail);
    addBody(new LmField(QStringLiteral("E-posta"), m_email, QStringLiteral("(isteğe bağlı)")));

    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("customerNote"));
    // Otherwise Tab would type a tab character into the note instead of moving on to the next
    // field.
    m_note->setTabChangesFocus(true);
    m_note->setPlainText(m_initialNote.left(kNoteLimit));
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        // Grows from two to four visible lines; longer notes scroll. The limit holds while typing.
        if (m_note->toPlainText().size() > kNoteLimit) {
            // setPlainText() resets the cursor, so its position is read first and put back within
            // the limit: 1005 becomes 1000. The call triggers this handler again, but by then the
            // text fits and the branch is skipped.
            QTextCursor cursor = m_note->textCursor();
            const int pos = cursor.position();
            m_note->setPlainText(m_note->toPlainText().left(kNoteLimit));
            cursor = m_note->textCursor();
            cursor.setPosition(std::min(pos, kNoteLimit));
            m_note->setTextCursor(cursor);
        }
        // A plain text document gives its height in lines, not pixels, so it can be clamped
        // directly: 7 lines give 4, one line gives 2.
        const int lines = std::clamp(int(m_note->document()->size().height()), 2, 4);
        const int lineHeight = m_note->fontMetrics().lineSpacing();
        m_note->setFixedHeight(lines * lineHeight + 34);
    });
    // The first text was set before the handler was connected, so the starting height of two lines
    // is set by hand.
    m_note->setFixedHeight(2 * m_note->fontMetrics().lineSpacing() + 34);
    addBody(new LmField(QStringLiteral("Not"), m_note, QStringLiteral("(ölçü, tercih vb.)")));

    // These widgets exist only for a new customer, which is why other methods test m_code and
    // m_codeField for null.
    if (isNew()) {
        m_consent = new LmComboBox;
        m_consent->setObjectName(QStringLiteral("customerConsent"));
        LmClickCursor::apply(m_consent);
        for (ConsentMethod m : ConsentMethod::all()) {
            if (m == ConsentMethod::none && m_consentRequired)
                continue;
            // The value travels as item data, since the positions shift when `none` is left out.
            m_consent->addItem(m.formLabel(), int(m.value()));
        }
        // Connected after the items are in, so filling the list does not call setMethod(); the
        // call at the end of the constructor sets the first state.
        connect(m_consent, &QComboBox::currentIndexChanged, this,
                [this](int i) { setMethod(ConsentMethod(ConsentMethod::Value(m_consent->itemData(i).toInt()))); });
        addBody(new LmField(QStringLiteral("Açık rıza (KVKK)"), m_consent,
                            m_consentRequired ? QString() : QStringLiteral("(isteğe bağlı)")));

        auto *codeRow = new QWidget;
        auto *row = new QHBoxLayout(codeRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_code = lineEdit(QStringLiteral("customerCode"), 6, Qt::ImhDigitsOnly, QStringLiteral("6 haneli kod"));
        m_code->setValidator(new KeepOnlyValidator(isAsciiDigit, m_code));
        m_code->setMinimumHeight(50);
        row->addWidget(m_code, 1);
        m_sendCode = new LmButton(
            QStringLiteral("Kod gönder"), {}, [this] { sendCode(); }, LmButtonKind::ghost, 50);
        m_sendCode->setObjectName(QStringLiteral("sendCode"));
        row->addWidget(m_sendCode);
        m_codeField = new LmField(QStringLiteral("SMS doğrulama kodu"), codeRow, {},
                                  QStringLiteral("Kod müşterinin telefonuna gider; müşteri kodu size söyler."));
        m_codeField->setObjectName(QStringLiteral("codeField"));
        addBody(m_codeField);
        // Only this enables the button again; without it no second code could be requested.
        connect(m_codeLock, &QTimer::timeout, this, [this] { m_sendCode->setEnabled(true); });
    }

    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), {}, [this] { discard(); }, LmButtonKind::ghost, 46);
    cancel->setObjectName(QStringLiteral("cancelCustomer"));
    addAction(cancel);
    m_saveButton = new LmButton(
        QStringLiteral("Kaydet"), {}, [this] { save(); }, LmButtonKind::brand, 46);
    m_saveButton->setObjectName(QStringLiteral("saveCustomer"));
    addAction(m_saveButton);
    connect(m_saving, &LmScreenTask::runningChanged, m_saveButton, &LmButton::setBusy);

    // Removes the close button's existing connections to this dialog, so that a click runs
    // discard() alone.
    disconnect(closeButton(), nullptr, this, nullptr);
    connect(closeButton(), &QAbstractButton::clicked, this, [this] { discard(); });

    setMethod(m_method);
    m_name->setFocus();
    // Focus given to the form as a whole lands in the name field.
    setFocusProxy(m_name);
}

CustomerForm::~CustomerForm() = default;

// Compares with the starting texts, so typing something and taking it back counts as no change. A
// typed code counts as input; the chosen consent method is not compared.
bool CustomerForm::hasUnsavedInput() const
{
    return m_name->text() != m_initialName || m_phone->text() != m_initialPhone || m_email->text() != m_initialEmail
        || m_note->toPlainText() != m_initialNote || (m_code && !m_code->text().isEmpty());
}

void CustomerForm::setMethod(ConsentMethod method)
{
    m_method = method;
    if (m_codeField)
        m_codeField->setVisible(method == ConsentMethod::sms);
    // The typed code stays (it is simply not sent with another method).
}

// An empty notice hides the box and leaves the old message in it.
void CustomerForm::setNotice(std::optional<LmMessage> notice)
{
    if (notice)
        m_notice->setMessage(*notice);
    m_notice->parentWidget()->setVisible(notice.has_value());
    m_notice->setVisible(notice.has_value());
    // The code and save buttons sit below the fields; the answer shows at the top of the form.
    if (notice)
        lmBringIntoView(m_notice->parentWidget());
}

// The button's disabled state is also the guard against a second request: it lasts from the click,
// through the request, until the lock timer runs out.
void CustomerForm::sendCode()
{
    if (!m_sendCode->isEnabled())
        return;
    // The code is typed next; disabled with the focus, the button would pass it on to "Vazgeç".
    if (m_code && window()->focusWidget() == m_sendCode)
        m_code->setFocus(Qt::OtherFocusReason);
    m_sendCode->setEnabled(false);
    CustomersRepository *repository = &m_repository;
    // Phone and name are copied at the click, so typing on does not change the request under way.
    const QString phone = m_phone->text();
    const QString name = m_name->text();
    const auto finished = [this](std::optional<LmMessage> notice) {
        setNotice(notice);
        // Locked for a while after every attempt, successful or not.
        m_codeLock->start();
    };
    m_sending->run(
        [repository, phone, name] { return refusalsAsNotices(repository->sendVerificationCode(phone, name)); },
        [finished](LmMessage notice) { finished(notice); },
        [finished](const LmTaskError &e) {
            finished(LmMessage{e.message, LmTone::err});
        });
}

// Sends the fields as typed, without checking them here. The guard is needed besides the busy
// button because Ctrl+S and Ctrl+Enter call this directly.
void CustomerForm::save()
{
    if (m_saving->isRunning())
        return;
    CustomerInput input;
    // Only an edit sets the id; for a new customer CustomerInput keeps its default.
    if (m_existing)
        input.id = m_existing->id;
    input.name = m_name->text();
    input.phone = m_phone->text();
    input.email = m_email->text();
    input.note = m_note->toPlainText();
    input.consentMethod = m_method;
    input.code = m_code ? m_code->text() : QString();
    // Takes away the message of the last attempt, so one that appears later belongs to this save.
    setNotice(std::nullopt);
    CustomersRepository *repository = &m_repository;
    m_saving->run([repository, input] { return refusalsAsNotices(repository->save(input)); },
                  [this](CustomerSaved saved) {
                      // Set before accept(), because the accepted signal makes showCustomerForm()
                      // read the result right then.
                      m_result = saved;
                      m_leaving = true;
                      accept();
                  },
                  [this](const LmTaskError &e) {
                      setNotice(LmMessage{e.message, LmTone::err});
                  });
}

// Leaves without a question by calling the base class directly, past the check in reject().
void CustomerForm::discard()
{
    m_leaving = true;
    LmDialogFrame::reject();
}

// QDialog's own way out, used for Esc among others. Unchanged input closes at once; otherwise the
// dialog stays open and only the answer to the question can close it.
void CustomerForm::reject()
{
    if (m_leaving || !hasUnsavedInput()) {
        m_leaving = true;
        LmDialogFrame::reject();
        return;
    }
    askToLeave();
}

QCoro::Task<> CustomerForm::askToLeave()
{
    // Further attempts to leave while the question is open do not open a second one.
    if (m_asking)
        co_return;
    m_asking = true;
    QPointer<CustomerForm> self(this);
    const bool leave = co_await confirmLm(this, QStringLiteral("Çık"),
                                          QStringLiteral("Kaydedilmemiş değişiklikler var. Çıkmak istiyor musunuz?"),
                                          QStringLiteral("Değişiklikler kaydedilmedi"));
    // The form may be gone by the time the answer comes, and then m_asking must not be touched.
    if (!self)
        co_return;
    m_asking = false;
    if (leave)
        discard();
}

// These shortcuts work when the focused field leaves the key to the dialog; other keys keep the
// frame's handling.
void CustomerForm::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_S || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        save();
        return;
    }
    LmDialogFrame::keyPressEvent(event);
}

// Gives the saved customer, or nullopt when the dialog ends in any way other than accepted.
QCoro::Task<std::optional<CustomerSaved>> showCustomerForm(QWidget *context, bool consentRequired,
                                                           CustomersRepository &repository,
                                                           std::optional<CustomerDetail> existing)
{
    auto *form = new CustomerForm(context, consentRequired, repository, std::move(existing));
    // Held outside the form, so that after the wait the result can be read without touching the
    // form, which may already be deleted. The accepted handler copies it while the form still
    // exists.
    auto result = std::make_shared<std::optional<CustomerSaved>>();
    QObject::connect(form, &QDialog::accepted, form, [form, result] { *result = form->result(); });
    const int answer = co_await lmAwaitDialog(form);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return std::optional<CustomerSaved>(*result);
}

} // namespace lumora
