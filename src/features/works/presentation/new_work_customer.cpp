/*
 * Lets the user settle the customer of a new work, either by finding a registered one or by typing
 * a new name and phone. Typing in the search box restarts a short timer; when it runs out the
 * repository is searched through a screen task, and showResults() rebuilds the list from
 * m_results. Choosing an entry goes through select(), which stores the customer, ends the search
 * and lets render() swap the search section for the selected box. An empty m_results means nothing
 * to show, while an empty list inside it means a search that found nobody.
 */
#include "features/works/presentation/new_work_customer.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

namespace {

LmLabel *fieldLabel(const QString &text)
{
    return new LmLabel(text, LmText::style(13, 600, LmInk(LmRole::inkSoft)));
}

// A rounded box with a `line` border (selected customer, search results).
class OutlineBox : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.line, 1));
        p.setBrush(pal.surfaceAlt);
        // The half-pixel inset puts the one-pixel border on pixel centres; on the plain rectangle
        // it would blur and be cut at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// One entry of the customer results.
class ResultEntry : public QAbstractButton
{
public:
    // The two labels let mouse events through, so a click on the name or phone reaches the button
    // beneath them.
    explicit ResultEntry(const CustomerRef &customer)
    {
        setObjectName(QStringLiteral("customerResult-%1").arg(customer.id));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(1);
        auto *name = new LmLabel(customer.name, LmText::style(14, 600, LmInk(LmRole::ink)));
        name->setElide(true);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *phone = new LmLabel(telefon(customer.phone), LmText::style(12.5, 400, LmInk(LmRole::inkMuted)));
        phone->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(name);
        column->addWidget(phone);
    }
    // The button has no text of its own; its size comes from the two labels and the margins.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Enter chooses; Up and Down walk the entries (the first one's Up back to the search box).
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        case Qt::Key_Down:
            // This follows the focus chain, not the layout, so it reaches the next entry only
            // while the form keeps the order of tabChain(). From the last entry that order leads
            // on to the new customer's name.
            focusNextPrevChild(true);
            return;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // The highlight depends on the focus, so gaining or losing it needs a repaint.
        update();
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        QAbstractButton::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // An entry neither hovered nor focused paints nothing, and the box behind shows through.
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(LmContext::lm(this).infoBg);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
};

} // namespace

// The class declares m_initial before m_selected, so the customer is copied into the first before
// being moved into the second. With the members the other way round, m_initial would get a
// moved-from value.
NewWorkCustomerPicker::NewWorkCustomerPicker(std::shared_ptr<CustomersRepository> customers,
                                             std::optional<CustomerRef> initial, std::function<void()> onLogout,
                                             QWidget *parent)
    : QWidget(parent)
    , m_customers(std::move(customers))
    , m_initial(initial)
    , m_selected(std::move(initial))
{
    // The logout callback may be empty, hence the check before it is called.
    m_searchTask = new LmScreenTask(this, [onLogout = std::move(onLogout)] {
        if (onLogout)
            onLogout();
    });
    auto *picker = new QVBoxLayout(this);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(0);

    m_selectedBox = new OutlineBox;
    m_selectedBox->setObjectName(QStringLiteral("selectedCustomer"));
    {
        auto *row = new QHBoxLayout(m_selectedBox);
        row->setContentsMargins(12, 10, 6, 10);
        row->setSpacing(12);
        m_selectedAvatar = new LmAvatar(QString(), 34);
        row->addWidget(m_selectedAvatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_selectedName = new LmLabel(QString(), LmText::style(14.5, 600, LmInk(LmRole::ink)));
        m_selectedName->setElide(true);
        m_selectedPhone = new LmLabel(QString(), LmText::style(12.5, 400, LmInk(LmRole::inkMuted)));
        texts->addWidget(m_selectedName);
        texts->addWidget(m_selectedPhone);
        row->addLayout(texts, 1);
        auto *clear
            = new LmIconButton(QStringLiteral("x"), 16, QStringLiteral("Seçimi kaldır"), LmInk(LmRole::inkMuted));
        clear->setObjectName(QStringLiteral("clearCustomer"));
        connect(clear, &QAbstractButton::clicked, this, [this] { clearSelection(); });
        row->addWidget(clear);
    }
    picker->addWidget(m_selectedBox);

    m_searchSection = new QWidget;
    {
        auto *column = new QVBoxLayout(m_searchSection);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(fieldLabel(QStringLiteral("Kayıtlı müşteri ara")));
        column->addSpacing(6);
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("customerSearch"));
        m_search->setPlaceholderText(QStringLiteral("Ad veya telefon yazın"));
        m_search->setMinimumHeight(46);
        m_search->addAction(
            QIcon(LmIcon::pixmap(QStringLiteral("search"), 18, LmContext::lm(this).inkMuted, devicePixelRatioF())),
            QLineEdit::LeadingPosition);
        {
            // A layout set on the line edit itself keeps the spinner at the right end whatever the
            // field's width.
            auto *inside = new QHBoxLayout(m_search);
            inside->setContentsMargins(0, 0, 14, 0);
            inside->addStretch(1);
            m_searchSpinner = new LmSpinner(16, 2, LmInk(LmColors::brand));
            m_searchSpinner->setObjectName(QStringLiteral("customerSearchSpinner"));
            inside->addWidget(m_searchSpinner);
            m_searchSpinner->hide();
        }
        connect(m_search, &QLineEdit::textEdited, this, [this] { onSearchEdited(); });
        // Down goes on to the results; Enter takes a single result.
        m_search->installEventFilter(this);
        connect(m_search, &QLineEdit::returnPressed, this, [this] {
            if (m_results && m_results->size() == 1)
                select(m_results->front());
        });
        column->addWidget(m_search);
        m_resultsBox = new OutlineBox;
        m_resultsBox->setObjectName(QStringLiteral("customerResults"));
        m_resultsLayout = new QVBoxLayout(m_resultsBox);
        m_resultsLayout->setContentsMargins(0, 6, 0, 6);
        m_resultsLayout->setSpacing(0);
        column->addSpacing(6);
        column->addWidget(m_resultsBox);
        m_resultsBox->hide();
        column->addSpacing(14);
        column->addWidget(new LmLabel(QStringLiteral("Kayıtlı değilse yeni müşteri bilgilerini yazın:"),
                                      LmText::style(13.5, 400, LmInk(LmRole::inkMuted))));
        column->addSpacing(8);
        m_newName = new QLineEdit;
        m_newName->setObjectName(QStringLiteral("newCustomerName"));
        m_newName->setPlaceholderText(QStringLiteral("Ad soyad"));
        m_newName->setMaxLength(150);
        m_newName->setMinimumHeight(46);
        lmCapitaliseWords(m_newName);
        column->addWidget(m_newName);
        column->addSpacing(10);
        m_newPhone = new QLineEdit;
        m_newPhone->setObjectName(QStringLiteral("newCustomerPhone"));
        m_newPhone->setPlaceholderText(QStringLiteral("Cep telefonu (5XX XXX XX XX)"));
        m_newPhone->setMaxLength(16);
        m_newPhone->setMinimumHeight(46);
        m_newPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // Limits the characters only: an empty or half-typed number passes, so its completeness
        // has to be judged elsewhere.
        m_newPhone->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+ ]*")), m_newPhone));
        column->addWidget(m_newPhone);
    }
    picker->addWidget(m_searchSection);

    m_searchTimer = new QTimer(this);
    // Single shot and restarted by each edit, so one pause gives one search. Typing "ali" with
    // keys at 0, 100 and 200 ms searches once, at about 420 ms.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDebounceMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        const QString text = m_search->text().trimmed();
        // The task gets its own shared pointer, so the repository stays alive for the search even
        // if the picker is destroyed meanwhile.
        auto repository = m_customers;
        m_searchTask->run([repository, text] { return repository->search(text); },
                          [this](QList<CustomerRef> found) {
                              // An empty list is stored as well; that is how showResults() knows
                              // to say that nobody was found.
                              m_results = found;
                              m_searching = false;
                              showResults();
                          },
                          [this](const LmTaskError &) {
                              // A failed search stops the spinner and leaves the results of an
                              // earlier one, if there are some, on screen.
                              m_searching = false;
                              showResults();
                          });
    });

    // Sets the starting view, which is the selected box when the form came with a customer.
    render();
}

// select() does not clear the new customer's fields, so this may return text while a registered
// customer is chosen. Look at selected() first.
QString NewWorkCustomerPicker::newName() const
{
    return m_newName->text().trimmed();
}

QString NewWorkCustomerPicker::newPhone() const
{
    return m_newPhone->text().trimmed();
}

bool NewWorkCustomerPicker::hasUnsavedInput() const
{
    // Compares by id. With customer 7 at the start, letting it go or choosing 9 is a change, while
    // choosing 7 again is not.
    const bool changed = (m_selected.has_value() != m_initial.has_value())
        || (m_selected && m_initial && m_selected->id != m_initial->id);
    // The texts are taken untrimmed, so even a single space counts as typed.
    return changed || !m_newName->text().isEmpty() || !m_newPhone->text().isEmpty() || !m_search->text().isEmpty();
}

std::vector<QWidget *> NewWorkCustomerPicker::tabChain() const
{
    std::vector<QWidget *> chain{m_search};
    // Widgets that take no focus are left out, as they cannot be a stop in the tab order.
    for (int i = 0; i < m_resultsLayout->count(); ++i)
        if (QWidget *w = m_resultsLayout->itemAt(i)->widget(); w && w->focusPolicy() != Qt::NoFocus)
            chain.push_back(w);
    chain.push_back(m_newName);
    chain.push_back(m_newPhone);
    return chain;
}

// Down in the search box puts the focus on the first visible result that can take it, and the key
// is then used up. Without such a result the event goes on to the line edit as usual.
bool NewWorkCustomerPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        for (int i = 0; i < m_resultsLayout->count(); ++i) {
            QWidget *entry = m_resultsLayout->itemAt(i)->widget();
            if (entry && entry->focusPolicy() != Qt::NoFocus && entry->isVisibleTo(this)) {
                entry->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NewWorkCustomerPicker::onSearchEdited()
{
    // Cancels the search planned by the previous edit before this one is judged.
    m_searchTimer->stop();
    const QString text = m_search->text().trimmed();
    // The length is that of the trimmed text, so " a " is too short and clears the list, while
    // "al" starts a search.
    if (text.size() < 2) {
        m_results.reset();
        m_searching = false;
        // Stopping the timer covers a search not yet started; one already handed to the task has
        // to be dropped too, or its late answer would fill the list again.
        m_searchTask->drop();
        showResults();
        return;
    }
    // The earlier results stay listed beside the spinner until the new ones arrive, so the list
    // does not flicker with each key.
    m_searching = true;
    showResults();
    m_searchTimer->start();
}

void NewWorkCustomerPicker::showResults()
{
    m_searchSpinner->setVisible(m_searching);
    // This can run inside the click of one of these entries, by way of select(), so the widgets
    // are deleted later and not on the spot. Until then they are still children of the box, hence
    // the hide(). The layout item is ours to delete once taken out.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_resultsBox->setVisible(m_results.has_value());
    if (!m_results)
        return;
    if (m_results->isEmpty()) {
        auto *none = new LmLabel(QStringLiteral("Müşteri bulunamadı. Aşağıdan yeni müşteri ekleyebilirsiniz."),
                                 LmText::style(13.5, 400, LmInk(LmRole::inkMuted)));
        none->setObjectName(QStringLiteral("customerNoResult"));
        none->setContentsMargins(12, 6, 12, 6);
        m_resultsLayout->addWidget(none);
    }
    for (const CustomerRef &customer : *m_results) {
        auto *entry = new ResultEntry(customer);
        // The customer is captured by value, as select() resets m_results and a reference into the
        // list would dangle.
        connect(entry, &QAbstractButton::clicked, this, [this, customer] { select(customer); });
        m_resultsLayout->addWidget(entry);
    }
    Q_EMIT resultsChanged();
}

void NewWorkCustomerPicker::select(const CustomerRef &customer)
{
    // This copy must stay first: Enter in the search box passes a reference into m_results, which
    // the next line destroys.
    m_selected = customer;
    m_results.reset();
    m_searching = false;
    m_searchTimer->stop();
    m_searchTask->drop();
    m_search->clear(); // clear() does not count as an edit, so no search starts
    // Read before showResults() and render(), which hide the entries and the search section and so
    // move the focus away. focusWidget() is null when nothing in the picker has had the focus.
    const bool fromKeys = m_search->hasFocus() || (focusWidget() && m_resultsBox->isAncestorOf(focusWidget()));
    showResults();
    render();
    // Chosen with the keys: on to the first item, as the form is filled in.
    if (fromKeys)
        Q_EMIT chosenWithKeys();
}

// m_initial is left alone, so hasUnsavedInput() reports the removal of the customer the form came
// with. render() has to come before the focus call, because it shows the search section again and
// a hidden field cannot hold the focus.
void NewWorkCustomerPicker::clearSelection()
{
    m_selected.reset();
    render();
    m_search->setFocus(Qt::OtherFocusReason);
}

void NewWorkCustomerPicker::render()
{
    // Exactly one of the two parts is visible. Without a selection the old texts stay in the
    // hidden box and are replaced at the next choice.
    m_selectedBox->setVisible(m_selected.has_value());
    m_searchSection->setVisible(!m_selected);
    if (m_selected) {
        m_selectedAvatar->setName(m_selected->name);
        m_selectedName->setText(m_selected->name);
        m_selectedPhone->setText(telefon(m_selected->phone));
    }
}

} // namespace lumora
