#include "features/works/presentation/new_work_screen.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lumora {

namespace {

const QString kCustomerMessage = QStringLiteral("Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
const QString kItemsMessage = QStringLiteral("En az bir işlem kalemi girin.");
const QString kSaveFailed = QStringLiteral("İş kaydedilemedi, lütfen tekrar deneyin.");

QRegularExpressionValidator *amountValidator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), parent);
}

// A fixed text at the right end inside a line edit ("₺").
void addSuffix(QLineEdit *edit, const QString &suffix)
{
    auto *label = new LmLabel(suffix, LmText::style(14, 500, LmInk(LmRole::inkMuted)), edit);
    label->setWrap(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch(1);
    row->addWidget(label, 0, Qt::AlignVCenter);
    QMargins margins = edit->textMargins();
    margins.setRight(margins.right() + 18);
    edit->setTextMargins(margins);
}

LmLabel *fieldLabel(const QString &text)
{
    auto *label = new LmLabel(text, LmText::style(13, 600, LmInk(LmRole::inkSoft)));
    return label;
}

// "+ Pantolon paça kısaltma": a small outlined chip.
class QuickChip : public QAbstractButton
{
public:
    explicit QuickChip(const QString &name)
    {
        setText(QStringLiteral("+ ") + name);
        setObjectName(QStringLiteral("quick-") + name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        return {int(std::ceil(fm.horizontalAdvance(text()) + 24)), 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocus() ? LmColors::brand : pal.line, 1));
        p.setBrush(underMouse() ? pal.surfaceAlt : pal.surface);
        p.drawRoundedRect(r, 10, 10);
        p.setFont(LmText::style(13, 500).font());
        p.setPen(pal.inkSoft);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }
};

// Error colours, rounded: the bar above the panels.
class ErrorBarFrame : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(LmContext::lm(this).errBg);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// One entry of the customer results.
class ResultEntry : public QAbstractButton
{
public:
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
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(LmContext::lm(this).infoBg);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
};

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
            fallback.reset();
        }
        if (fallback && fallback->isValid()) {
            work.dueDate = fallback->date();
            show(*work.dueDate);
        }
    }
    QCoro::Task<WorkUpdate> creating = works->create(std::move(work));
    WorkUpdate update = co_await std::move(creating);
    co_return update;
}

} // namespace

// The due date box: the long date or "Tarih yok", a clear button while a date is set, a calendar icon.
class DueDateBox : public QAbstractButton
{
public:
    DueDateBox()
    {
        setObjectName(QStringLiteral("dueDate"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(50);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 10, 0);
        row->setSpacing(8);
        row->addWidget(new LmIcon(QStringLiteral("calendar"), 18, LmInk(LmRole::inkMuted)));
        m_text = new LmLabel(QString(), LmText::style(15, 500, LmInk(LmRole::ink)));
        m_text->setObjectName(QStringLiteral("dueDateText"));
        m_text->setElide(true);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_text, 1);
        m_clear = new LmIconButton(QStringLiteral("x"), 16, QStringLiteral("Tarihi temizle"), LmInk(LmRole::inkMuted));
        m_clear->setObjectName(QStringLiteral("dueDateClear"));
        row->addWidget(m_clear);
    }
    QAbstractButton *clearButton() const { return m_clear; }
    void setDate(const std::optional<QDate> &date)
    {
        if (date) {
            m_text->setText(uzunTarih(date->startOfDay()));
            m_text->setTextStyle(LmText::style(15, 500, LmInk(LmRole::ink)));
        } else {
            m_text->setText(QStringLiteral("Tarih yok"));
            m_text->setTextStyle(LmText::style(15, 400, LmInk(LmRole::inkMuted)));
        }
        m_clear->setVisible(date.has_value());
    }
    QSize sizeHint() const override { return {240, 50}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? LmColors::brand : pal.line, hasFocus() ? 1.5 : 1));
        p.setBrush(pal.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    LmLabel *m_text;
    LmIconButton *m_clear;
};

// One editable line item; keeps its fields for as long as it exists (its identity).
class NewWorkItemRow : public QWidget
{
public:
    explicit NewWorkItemRow(NewWorkScreen *screen)
        : m_screen(screen)
    {
        m_name = new QLineEdit;
        m_name->setPlaceholderText(QStringLiteral("Örn. Pantolon paça kısaltma"));
        m_name->setMaxLength(200);
        m_qty = new QLineEdit(QStringLiteral("1"));
        m_qty->setAlignment(Qt::AlignCenter);
        m_qty->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_qty));
        m_qty->setInputMethodHints(Qt::ImhDigitsOnly);
        m_price = new QLineEdit;
        m_price->setValidator(amountValidator(m_price));
        m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        addSuffix(m_price, QStringLiteral("₺"));
        m_amount = new LmLabel(para(0), LmText::style(14, 700, LmInk(LmRole::ink)));
        m_amount->setAlignment(Qt::AlignRight);
        m_amount->setWrap(false);
        m_delete = new LmIconButton(QStringLiteral("trash"), 18, QStringLiteral("Satırı sil"), LmInk(LmRole::inkMuted));
        for (QLineEdit *edit : {m_name, m_qty, m_price}) {
            edit->setMinimumHeight(46);
            connect(edit, &QLineEdit::textChanged, this, [this] { m_screen->changed(); });
        }
        connect(m_delete, &QAbstractButton::clicked, this, [this] { m_screen->removeRow(this); });
        connect(m_name, &QLineEdit::returnPressed, this, [this] { m_qty->setFocus(Qt::TabFocusReason); });
        connect(m_qty, &QLineEdit::returnPressed, this, [this] { m_price->setFocus(Qt::TabFocusReason); });
        connect(m_price, &QLineEdit::returnPressed, this, [this] { m_screen->priceEntered(this); });
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(8);
        m_grid->setVerticalSpacing(8);
        setCompact(false, true);
    }

    // A negative index takes the element keys away (a row on its way out).
    void setIndex(int index)
    {
        if (index < 0) {
            for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_qty, m_price, m_amount, m_delete})
                w->setObjectName(QString());
            return;
        }
        m_name->setObjectName(QStringLiteral("itemName-%1").arg(index));
        m_qty->setObjectName(QStringLiteral("itemQty-%1").arg(index));
        m_price->setObjectName(QStringLiteral("itemPrice-%1").arg(index));
        m_amount->setObjectName(QStringLiteral("itemAmount-%1").arg(index));
        m_delete->setObjectName(QStringLiteral("itemDelete-%1").arg(index));
    }

    void setCompact(bool compact, bool force = false)
    {
        if (compact == m_compact && !force)
            return;
        m_compact = compact;
        for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_qty, m_price, m_amount, m_delete})
            m_grid->removeWidget(w);
        for (int c = 0; c < 5; ++c) {
            m_grid->setColumnStretch(c, 0);
            m_grid->setColumnMinimumWidth(c, 0);
        }
        if (compact) {
            m_grid->addWidget(m_name, 0, 0);
            m_grid->addWidget(m_qty, 0, 1);
            m_grid->addWidget(m_delete, 0, 2);
            m_grid->addWidget(m_price, 1, 0, 1, 3);
            m_grid->setColumnStretch(0, 1);
            m_qty->setFixedWidth(70);
            m_price->setMaximumWidth(QWIDGETSIZE_MAX);
            m_price->setMinimumWidth(0);
            m_price->setPlaceholderText(QStringLiteral("Birim fiyat"));
            m_amount->hide();
        } else {
            m_grid->addWidget(m_name, 0, 0);
            m_grid->addWidget(m_qty, 0, 1);
            m_grid->addWidget(m_price, 0, 2);
            m_grid->addWidget(m_amount, 0, 3);
            m_grid->addWidget(m_delete, 0, 4);
            m_grid->setColumnStretch(0, 1);
            m_qty->setFixedWidth(76);
            m_price->setFixedWidth(110);
            m_amount->setFixedWidth(104);
            m_price->setPlaceholderText(QStringLiteral("0"));
            m_amount->show();
        }
    }

    int qtyValue() const
    {
        bool ok = false;
        const int value = m_qty->text().toInt(&ok, 10);
        return ok ? std::clamp(value, 0, 999) : 0;
    }
    double price() const { return tutarCoz(m_price->text()).value_or(0); }
    double amount() const { return qtyValue() * price(); }
    void refresh(bool canDelete)
    {
        m_amount->setText(para(amount()));
        m_delete->setEnabled(canDelete);
    }
    bool isTouched() const
    {
        return !m_name->text().isEmpty() || !m_price->text().isEmpty() || m_qty->text() != QStringLiteral("1");
    }

    QLineEdit *m_name;
    QLineEdit *m_qty;
    QLineEdit *m_price;
    LmLabel *m_amount;
    LmIconButton *m_delete;

private:
    NewWorkScreen *m_screen;
    QGridLayout *m_grid;
    bool m_compact = false;
};

const QStringList &NewWorkScreen::presets()
{
    static const QStringList names{
        QStringLiteral("Pantolon paça kısaltma"), QStringLiteral("Pantolon bel daraltma"),
        QStringLiteral("Ceket kol kısaltma"),     QStringLiteral("Gömlek daraltma"),
        QStringLiteral("Fermuar değişimi"),       QStringLiteral("Düğme dikimi"),
        QStringLiteral("Elbise boy kısaltma"),    QStringLiteral("Etek bel ayarı"),
    };
    return names;
}

NewWorkScreen::NewWorkScreen(std::shared_ptr<WorksRepository> repository,
                             std::shared_ptr<CustomersRepository> customers,
                             std::function<void(const WorkUpdate &)> onSaved, std::function<void()> onLogout,
                             std::optional<CustomerRef> initialCustomer, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_customers(std::move(customers))
    , m_onSaved(std::move(onSaved))
    , m_onLogout(std::move(onLogout))
    , m_initialCustomer(initialCustomer)
    , m_selected(std::move(initialCustomer))
{
    setObjectName(QStringLiteral("newWorkScreen"));
    m_pickDate = [](QWidget *screen, QDate initial, QDate first, QDate last) {
        return pickLmDate(screen, QStringLiteral("Teslim tarihi"), initial, first, last);
    };
    auto logout = [this] {
        if (m_onLogout)
            m_onLogout();
    };
    m_searchTask = new LmScreenTask(this, logout);
    m_saveTask = new LmScreenTask(this, logout, LmScreenTask::Mode::Exclusive);
    m_defaultsTask = new LmScreenTask(this, logout);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new LmPage;
    outer->addWidget(m_page);

    // Error bar.
    m_errorBar = new ErrorBarFrame;
    m_errorBar->setObjectName(QStringLiteral("newWorkErrorBar"));
    {
        auto *row = new QHBoxLayout(m_errorBar);
        row->setContentsMargins(16, 10, 6, 10);
        row->setSpacing(10);
        row->addWidget(new LmIcon(QStringLiteral("alert"), 18, LmInk(LmRole::errFg)), 0, Qt::AlignTop);
        m_errorText = new LmLabel(QString(), LmText::style(14, 600, LmInk(LmRole::errFg)));
        m_errorText->setObjectName(QStringLiteral("newWorkError"));
        row->addWidget(m_errorText, 1);
        auto *close = new LmIconButton(QStringLiteral("x"), 16, QStringLiteral("Kapat"), LmInk(LmRole::errFg));
        close->setObjectName(QStringLiteral("newWorkErrorClose"));
        connect(close, &QAbstractButton::clicked, this, [this] { setError(std::nullopt); });
        row->addWidget(close, 0, Qt::AlignTop);
    }
    // 16 between the bar and the panels, only while it shows.
    auto *errorSlot = new QWidget;
    errorSlot->setObjectName(QStringLiteral("newWorkErrorSlot"));
    auto *slotLayout = new QVBoxLayout(errorSlot);
    slotLayout->setContentsMargins(0, 0, 0, 16);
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
    m_columns->addWidget(left, 1, Qt::AlignTop);
    m_columns->addWidget(m_right, 0, Qt::AlignTop);
    m_page->addWidget(columnsBox);

    // --- items panel
    auto *items = new QWidget;
    auto *itemsColumn = new QVBoxLayout(items);
    itemsColumn->setContentsMargins(0, 0, 0, 0);
    itemsColumn->setSpacing(0);
    m_quickChips = new QWidget;
    auto *flow = new LmFlowLayout(m_quickChips, 8);
    for (const QString &name : presets()) {
        auto *chip = new QuickChip(name);
        connect(chip, &QAbstractButton::clicked, this, [this, name] { quick(name); });
        flow->addWidget(chip);
    }
    QSizePolicy flowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    flowPolicy.setHeightForWidth(true);
    m_quickChips->setSizePolicy(flowPolicy);
    itemsColumn->addWidget(m_quickChips);
    itemsColumn->addSpacing(16);

    m_rowsHeader = new QWidget;
    {
        auto *row = new QHBoxLayout(m_rowsHeader);
        row->setContentsMargins(0, 0, 0, 6);
        row->setSpacing(8);
        auto title = [](const QString &text, int width, Qt::Alignment align = Qt::AlignLeft) {
            auto *label = new LmLabel(text, LmText::style(12.5, 600, LmInk(LmRole::inkMuted)));
            label->setWrap(false);
            label->setAlignment(align);
            if (width > 0)
                label->setFixedWidth(width);
            return label;
        };
        row->addWidget(title(QStringLiteral("İşlem"), 0), 1);
        row->addWidget(title(QStringLiteral("Adet"), 76, Qt::AlignHCenter));
        row->addWidget(title(QStringLiteral("Birim fiyat"), 110));
        row->addWidget(title(QStringLiteral("Tutar"), 104, Qt::AlignRight));
        row->addSpacing(LmIconButton(QStringLiteral("trash"), 18, QString()).sizeHint().width());
    }
    itemsColumn->addWidget(m_rowsHeader);
    auto *rowsBox = new QWidget;
    m_rowsLayout = new QVBoxLayout(rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    itemsColumn->addWidget(rowsBox);
    itemsColumn->addSpacing(12);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_addItem = new LmButton(
        QStringLiteral("Kalem ekle"), QStringLiteral("plus"), [this] { addRow(); }, LmButtonKind::ghost, 42);
    m_addItem->setObjectName(QStringLiteral("addItem"));
    footer->addWidget(m_addItem, 0, Qt::AlignTop);
    footer->addStretch(1);
    auto *totals = new QWidget;
    totals->setMaximumWidth(320);
    totals->setMinimumWidth(180);
    auto *totalsGrid = new QGridLayout(totals);
    totalsGrid->setContentsMargins(0, 0, 0, 0);
    totalsGrid->setHorizontalSpacing(16);
    totalsGrid->setVerticalSpacing(4);
    totalsGrid->addWidget(new LmLabel(QStringLiteral("Toplam"), LmText::style(14, 500, LmInk(LmRole::inkMuted))), 0, 0,
                          Qt::AlignVCenter);
    m_totalValue = new LmLabel(para(0), LmText::heading(24, LmInk(LmRole::ink)));
    m_totalValue->setObjectName(QStringLiteral("newWorkTotal"));
    m_totalValue->setAlignment(Qt::AlignRight);
    m_totalValue->setWrap(false);
    totalsGrid->addWidget(m_totalValue, 0, 1);
    totalsGrid->addWidget(new LmLabel(QStringLiteral("Kalan"), LmText::style(14, 500, LmInk(LmRole::inkMuted))), 1, 0);
    m_restValue = new LmLabel(para(0), LmText::style(15, 600, LmInk(LmRole::ink)));
    m_restValue->setObjectName(QStringLiteral("newWorkRest"));
    m_restValue->setAlignment(Qt::AlignRight);
    m_restValue->setWrap(false);
    totalsGrid->addWidget(m_restValue, 1, 1);
    totalsGrid->setColumnStretch(1, 1);
    footer->addWidget(totals);
    itemsColumn->addLayout(footer);

    auto *itemsPanel = new LmPanel(QStringLiteral("İşlem kalemleri"), items,
                                   QStringLiteral("Yapılacak işleri ve fiyatlarını ekleyin"));
    itemsPanel->setObjectName(QStringLiteral("itemsPanel"));
    leftColumn->addWidget(itemsPanel);

    // --- note panel
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("newWorkNote"));
    m_note->setPlaceholderText(QStringLiteral("Ölçü, özel istek vb. (isteğe bağlı)"));
    m_note->setTabChangesFocus(true);
    {
        const int line = QFontMetrics(m_note->font()).lineSpacing();
        m_note->setMinimumHeight(2 * line + 34);
        m_note->setMaximumHeight(5 * line + 34);
    }
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_note->toPlainText();
        if (text.size() > 1000) {
            m_note->setPlainText(text.left(1000));
            m_note->moveCursor(QTextCursor::End);
        }
    });
    auto *notePanel = new LmPanel(QStringLiteral("Not"), m_note);
    notePanel->setObjectName(QStringLiteral("notePanel"));
    leftColumn->addWidget(notePanel);

    // --- customer panel
    auto *customer = new QWidget;
    auto *customerColumn = new QVBoxLayout(customer);
    customerColumn->setContentsMargins(0, 0, 0, 0);
    customerColumn->setSpacing(0);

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
    customerColumn->addWidget(m_selectedBox);

    m_searchSection = new QWidget;
    {
        auto *column = new QVBoxLayout(m_searchSection);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(fieldLabel(QStringLiteral("Kayıtlı müşteri ara")));
        column->addSpacing(6);
        m_customerSearch = new QLineEdit;
        m_customerSearch->setObjectName(QStringLiteral("customerSearch"));
        m_customerSearch->setPlaceholderText(QStringLiteral("Ad veya telefon yazın"));
        m_customerSearch->setMinimumHeight(46);
        m_customerSearch->addAction(
            QIcon(LmIcon::pixmap(QStringLiteral("search"), 18, LmContext::lm(this).inkMuted, devicePixelRatioF())),
            QLineEdit::LeadingPosition);
        {
            auto *inside = new QHBoxLayout(m_customerSearch);
            inside->setContentsMargins(0, 0, 14, 0);
            inside->addStretch(1);
            m_searchSpinner = new LmSpinner(16, 2, LmInk(LmColors::brand));
            m_searchSpinner->setObjectName(QStringLiteral("customerSearchSpinner"));
            inside->addWidget(m_searchSpinner);
            m_searchSpinner->hide();
        }
        connect(m_customerSearch, &QLineEdit::textEdited, this, [this] { onCustomerSearch(); });
        // Down goes on to the results; Enter takes a single result.
        m_customerSearch->installEventFilter(this);
        connect(m_customerSearch, &QLineEdit::returnPressed, this, [this] {
            if (m_results && m_results->size() == 1)
                select(m_results->front());
        });
        column->addWidget(m_customerSearch);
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
        m_newPhone->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+ ]*")), m_newPhone));
        column->addWidget(m_newPhone);
    }
    customerColumn->addWidget(m_searchSection);
    auto *customerPanel = new LmPanel(QStringLiteral("Müşteri"), customer);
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
        m_dueBox = new DueDateBox;
        connect(m_dueBox, &QAbstractButton::clicked, this, [this] { pickDate(); });
        connect(m_dueBox->clearButton(), &QAbstractButton::clicked, this, [this] {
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
        connect(m_advance, &QLineEdit::textChanged, this, [this] { changed(); });
        column->addWidget(m_advance);
        column->addSpacing(14);
        column->addWidget(fieldLabel(QStringLiteral("Ödeme yöntemi")));
        column->addSpacing(6);
        m_method = new LmComboBox;
        m_method->setObjectName(QStringLiteral("paymentMethod"));
        m_method->setMinimumHeight(46);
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

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(customerSearchDebounceMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        const QString text = m_customerSearch->text().trimmed();
        auto customers = m_customers;
        m_searchTask->run([customers, text] { return customers->search(text); },
                          [this](QList<CustomerRef> found) {
                              m_results = found;
                              m_searching = false;
                              showResults();
                          },
                          [this](const LmTaskError &) {
                              m_searching = false;
                              showResults();
                          });
    });

    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Save), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &NewWorkScreen::save);
    }

    connect(m_page, &LmPage::contentWidthChanged, this, &NewWorkScreen::applyWidth);
    addRow(false);
    setDueDate(std::nullopt);
    renderCustomer();
    applyWidth(m_page->contentWidth());
    // Where the shell puts the cursor when the form opens: the customer search, or the first item
    // when the customer came with the form.
    setFocusProxy(m_selected ? static_cast<QWidget *>(m_rows.front()->m_name) : m_customerSearch);

    // The server's default due date, unless a date has been set by then.
    auto works = m_repository;
    m_defaultsTask->run([works] { return works->defaultDueDate(); },
                        [this](QDateTime date) {
                            if (!m_dueDate)
                                setDueDate(date.date());
                        });
}

NewWorkScreen::~NewWorkScreen() = default;

bool NewWorkScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customerSearch && event->type() == QEvent::KeyPress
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

double NewWorkScreen::total() const
{
    double sum = 0;
    for (const NewWorkItemRow *row : m_rows)
        sum += row->amount();
    return sum;
}

double NewWorkScreen::rest() const
{
    const double left = total() - tutarCoz(m_advance->text()).value_or(0);
    return left > 0 ? left : 0;
}

bool NewWorkScreen::hasUnsavedInput() const
{
    if (m_saved)
        return false;
    if (m_rows.size() > 1)
        return true;
    for (const NewWorkItemRow *row : m_rows)
        if (row->isTouched())
            return true;
    const bool customerChanged = (m_selected.has_value() != m_initialCustomer.has_value())
        || (m_selected && m_initialCustomer && m_selected->id != m_initialCustomer->id);
    return customerChanged || m_dueDateTouched || !m_note->toPlainText().isEmpty() || !m_advance->text().isEmpty()
        || !m_newName->text().isEmpty() || !m_newPhone->text().isEmpty() || !m_customerSearch->text().isEmpty();
}

void NewWorkScreen::changed()
{
    const bool canDelete = m_rows.size() > 1;
    for (NewWorkItemRow *row : m_rows)
        row->refresh(canDelete);
    m_totalValue->setText(para(total()));
    m_restValue->setText(para(rest()));
}

void NewWorkScreen::addRow(bool focus)
{
    auto *row = new NewWorkItemRow(this);
    row->setCompact(m_compactRows);
    m_rows.push_back(row);
    m_rowsLayout->addWidget(row);
    renumberRows();
    changed();
    linkTabOrder();
    if (focus) {
        QPointer<QLineEdit> name(row->m_name);
        QTimer::singleShot(0, this, [name] {
            if (name)
                name->setFocus(Qt::OtherFocusReason);
        });
    }
}

void NewWorkScreen::priceEntered(NewWorkItemRow *row)
{
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it == m_rows.end())
        return;
    if (it + 1 == m_rows.end())
        addRow();
    else
        (*(it + 1))->m_name->setFocus(Qt::TabFocusReason);
}

void NewWorkScreen::removeRow(NewWorkItemRow *row)
{
    if (m_rows.size() <= 1)
        return;
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it == m_rows.end())
        return;
    const bool hadFocus = row->isAncestorOf(QApplication::focusWidget());
    const size_t index = size_t(it - m_rows.begin());
    m_rows.erase(it);
    m_rowsLayout->removeWidget(row);
    row->setIndex(-1);
    row->hide();
    row->deleteLater(); // after this click has been handled
    renumberRows();
    changed();
    linkTabOrder();
    if (hadFocus)
        m_rows[std::min(index, m_rows.size() - 1)]->m_name->setFocus(Qt::OtherFocusReason);
}

void NewWorkScreen::quick(const QString &name)
{
    NewWorkItemRow *target = nullptr;
    for (NewWorkItemRow *row : m_rows) {
        if (row->m_name->text().trimmed().isEmpty()) {
            target = row;
            break;
        }
    }
    if (!target) {
        addRow(false);
        target = m_rows.back();
    }
    target->m_name->setText(name);
    QPointer<QLineEdit> price(target->m_price);
    QTimer::singleShot(0, this, [price] {
        if (price)
            price->setFocus(Qt::OtherFocusReason);
    });
}

void NewWorkScreen::renumberRows()
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setIndex(int(i));
}

void NewWorkScreen::linkTabOrder()
{
    // In the order a work is taken in at the counter: customer, presets, rows, "Kalem ekle", note,
    // delivery; the form opens in the customer search.
    std::vector<QWidget *> chain;
    chain.push_back(m_customerSearch);
    for (int i = 0; i < m_resultsLayout->count(); ++i)
        if (QWidget *w = m_resultsLayout->itemAt(i)->widget(); w && w->focusPolicy() != Qt::NoFocus)
            chain.push_back(w);
    chain.push_back(m_newName);
    chain.push_back(m_newPhone);
    for (QObject *child : m_quickChips->children())
        if (auto *chip = qobject_cast<QAbstractButton *>(child))
            chain.push_back(chip);
    for (NewWorkItemRow *row : m_rows) {
        chain.push_back(row->m_name);
        chain.push_back(row->m_qty);
        chain.push_back(row->m_price);
        chain.push_back(row->m_delete);
    }
    chain.push_back(m_addItem);
    chain.push_back(m_note);
    chain.push_back(m_dueBox);
    chain.push_back(m_advance);
    chain.push_back(m_method);
    chain.push_back(m_saveButton);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void NewWorkScreen::onCustomerSearch()
{
    m_searchTimer->stop();
    const QString text = m_customerSearch->text().trimmed();
    if (text.size() < 2) {
        m_results.reset();
        m_searching = false;
        m_searchTask->drop();
        showResults();
        return;
    }
    m_searching = true;
    showResults();
    m_searchTimer->start();
}

void NewWorkScreen::showResults()
{
    m_searchSpinner->setVisible(m_searching);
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
        connect(entry, &QAbstractButton::clicked, this, [this, customer] { select(customer); });
        m_resultsLayout->addWidget(entry);
    }
    linkTabOrder();
}

void NewWorkScreen::select(const CustomerRef &customer)
{
    m_selected = customer;
    m_results.reset();
    m_searching = false;
    m_searchTimer->stop();
    m_searchTask->drop();
    m_customerSearch->clear(); // clear() does not count as an edit, so no search starts
    const bool fromKeys = m_customerSearch->hasFocus() || (focusWidget() && m_resultsBox->isAncestorOf(focusWidget()));
    showResults();
    renderCustomer();
    // Chosen with the keys: on to the first item, as the form is filled in.
    if (fromKeys)
        m_rows.front()->m_name->setFocus(Qt::OtherFocusReason);
}

void NewWorkScreen::clearSelection()
{
    m_selected.reset();
    renderCustomer();
    m_customerSearch->setFocus(Qt::OtherFocusReason);
}

void NewWorkScreen::renderCustomer()
{
    m_selectedBox->setVisible(m_selected.has_value());
    m_searchSection->setVisible(!m_selected);
    if (m_selected) {
        m_selectedAvatar->setName(m_selected->name);
        m_selectedName->setText(m_selected->name);
        m_selectedPhone->setText(telefon(m_selected->phone));
    }
}

void NewWorkScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBar->parentWidget()->setVisible(m_error.has_value());
    if (m_error)
        m_page->scrollArea()->ensureWidgetVisible(m_errorBar);
}

void NewWorkScreen::setDueDate(std::optional<QDate> date)
{
    m_dueDate = date;
    m_dueBox->setDate(date);
}

void NewWorkScreen::pickDate()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 2, 1, 1);
    const QDate initial = std::clamp(m_dueDate.value_or(today), first, last);
    QPointer<NewWorkScreen> self(this);
    auto picking
        = [](QPointer<NewWorkScreen> self, DatePicker pick, QDate initial, QDate first, QDate last) -> QCoro::Task<> {
        QCoro::Task<std::optional<QDate>> picked = pick(self, initial, first, last);
        const std::optional<QDate> chosen = co_await std::move(picked);
        if (!self || !chosen)
            co_return;
        self->m_dueDateTouched = true;
        self->setDueDate(*chosen);
    };
    picking(self, m_pickDate, initial, first, last);
}

void NewWorkScreen::applyWidth(int contentWidth)
{
    m_twoColumns = contentWidth >= twoColumnWidth;
    m_columns->setDirection(m_twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_twoColumns)
        m_right->setFixedWidth(340);
    else {
        m_right->setMinimumWidth(0);
        m_right->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The items panel's content: the left column minus the panel's insets.
    const int leftWidth = m_twoColumns ? contentWidth - 340 - 20 : contentWidth;
    const bool compact = leftWidth - 2 * 22 < compactRowsWidth;
    if (compact != m_compactRows) {
        m_compactRows = compact;
        for (NewWorkItemRow *row : m_rows)
            row->setCompact(compact);
    }
    m_rowsHeader->setVisible(!m_compactRows);
}

void NewWorkScreen::save()
{
    if (m_saving)
        return;
    if (!m_selected && m_newName->text().trimmed().isEmpty()) {
        setError(kCustomerMessage);
        return;
    }
    QList<NewWorkItem> items;
    for (const NewWorkItemRow *row : m_rows) {
        const QString name = row->m_name->text().trimmed();
        if (name.isEmpty())
            continue;
        const int qty = row->qtyValue();
        items.push_back(NewWorkItem{name, qty < 1 ? 1 : qty, tutarCoz(row->m_price->text()).value_or(0)});
    }
    if (items.isEmpty()) {
        setError(kItemsMessage);
        m_rows.front()->m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    NewWork work;
    if (m_selected)
        work.customerId = m_selected->id;
    work.name = m_newName->text().trimmed();
    work.phone = m_newPhone->text().trimmed();
    work.items = items;
    work.dueDate = m_dueDate;
    work.note = m_note->toPlainText().trimmed();
    work.advance = tutarCoz(m_advance->text()).value_or(0);
    work.method = PaymentMethod::all()[size_t(std::max(0, m_method->currentIndex()))];

    m_saving = true;
    m_saveButton->setBusy(true);
    setError(std::nullopt);
    auto works = m_repository;
    QPointer<NewWorkScreen> self(this);
    auto show = [self](QDate date) {
        if (self && !self->m_dueDate)
            self->setDueDate(date);
    };
    m_saveTask->run([works, work, show] { return createWithDueDate(works, work, show); },
                    [this](WorkUpdate update) {
                        // Saving stays set: the shell replaces this screen.
                        m_saved = true;
                        if (m_onSaved)
                            m_onSaved(update);
                    },
                    [this](const LmTaskError &error) {
                        m_saving = false;
                        m_saveButton->setBusy(false);
                        setError(error.isApiError ? error.message : kSaveFailed);
                    });
}

} // namespace lumora
