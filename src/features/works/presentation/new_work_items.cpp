/*
 * Edits the line items of a new work: a list of rows with name, quantity and price, chips that
 * fill in common names, and a running total with the rest after the advance. Each edit in a row
 * calls changed(), which recalculates the amounts, the total and the rest from the fields, so no
 * sums are stored. Rows are added and removed through addRow() and removeRow(), which keep m_rows,
 * the layout and the numbered object names in step and then emit rowsChanged(). There is always at
 * least one row, and firstField() relies on it.
 */
#include "features/works/presentation/new_work_items.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/new_work_fields.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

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
        // Rounded up so that a fractional text width is not cut: 120.3 plus 24 gives 145.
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
        // The size hint is measured from the font, so the layout has to ask for it again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }
};

} // namespace

// One editable line item; keeps its fields for as long as it exists (its identity).
class NewWorkItemRow : public QWidget
{
public:
    // The row reports back to the editor but does not own it. The signals are connected after the
    // quantity has its starting "1", so building a row does not call changed().
    explicit NewWorkItemRow(NewWorkItemsEditor *editor)
        : m_editor(editor)
    {
        m_name = new QLineEdit;
        m_name->setPlaceholderText(QStringLiteral("Örn. Pantolon paça kısaltma"));
        m_name->setMaxLength(200);
        m_qty = new QLineEdit(QStringLiteral("1"));
        m_qty->setAlignment(Qt::AlignCenter);
        // At most three digits; an empty field is allowed while typing, and qtyValue() reads it as
        // 0.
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
            // textChanged also fires for setText(), so a name filled in by a chip updates the
            // editor like typing does.
            connect(edit, &QLineEdit::textChanged, this, [this] { m_editor->changed(); });
        }
        connect(m_delete, &QAbstractButton::clicked, this, [this] { m_editor->removeRow(this); });
        // Enter walks through the row from name to quantity to price, and from there the editor
        // decides which row comes next.
        connect(m_name, &QLineEdit::returnPressed, this, [this] { m_qty->setFocus(Qt::TabFocusReason); });
        connect(m_qty, &QLineEdit::returnPressed, this, [this] { m_price->setFocus(Qt::TabFocusReason); });
        connect(m_price, &QLineEdit::returnPressed, this, [this] { m_editor->priceEntered(this); });
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(8);
        m_grid->setVerticalSpacing(8);
        // The row already counts as not compact, so without force this first call would return
        // before placing anything in the grid.
        setCompact(false, true);
    }

    // A negative index takes the element keys away (a row on its way out).
    void setIndex(int index)
    {
        // A removed row lives on until the event loop deletes it. Without clearing its names, a
        // lookup for "itemName-1" could find it instead of the row that has moved up to that
        // index.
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
        // The two forms use different cells, so the widgets leave the grid before they are placed
        // again.
        for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_qty, m_price, m_amount, m_delete})
            m_grid->removeWidget(w);
        // Stretch and minimum width belong to the columns and outlast the widgets, so they are
        // reset too.
        for (int c = 0; c < 5; ++c) {
            m_grid->setColumnStretch(c, 0);
            m_grid->setColumnMinimumWidth(c, 0);
        }
        if (compact) {
            m_grid->addWidget(m_name, 0, 0);
            m_grid->addWidget(m_qty, 0, 1);
            m_grid->addWidget(m_delete, 0, 2);
            // The price goes below and spans the three columns of the first line; the amount has
            // no place here and is hidden.
            m_grid->addWidget(m_price, 1, 0, 1, 3);
            m_grid->setColumnStretch(0, 1);
            m_qty->setFixedWidth(70);
            // The wide form's setFixedWidth() sets both the minimum and the maximum, so both must
            // be lifted for the price to fill its line.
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
            // The widths 76, 110 and 104 are those of the header titles in the editor; change them
            // together or the titles no longer stand over their columns.
            m_qty->setFixedWidth(76);
            m_price->setFixedWidth(110);
            m_amount->setFixedWidth(104);
            m_price->setPlaceholderText(QStringLiteral("0"));
            m_amount->show();
        }
    }

    int qtyValue() const
    {
        // An empty field fails to parse and gives 0. The clamp keeps the result between 0 and 999
        // even if the validator were loosened.
        bool ok = false;
        const int value = m_qty->text().toInt(&ok, 10);
        return ok ? std::clamp(value, 0, 999) : 0;
    }
    // An empty or unreadable price counts as 0, so a half-filled row does not disturb the total.
    double price() const { return tutarCoz(m_price->text()).value_or(0); }
    double amount() const { return qtyValue() * price(); }
    void refresh(bool canDelete)
    {
        m_amount->setText(para(amount()));
        m_delete->setEnabled(canDelete);
    }
    bool isTouched() const
    {
        // Compared with a fresh row, whose quantity is "1": changing or clearing the quantity
        // counts as touched.
        return !m_name->text().isEmpty() || !m_price->text().isEmpty() || m_qty->text() != QStringLiteral("1");
    }

    QLineEdit *m_name;
    QLineEdit *m_qty;
    QLineEdit *m_price;
    LmLabel *m_amount;
    LmIconButton *m_delete;

private:
    NewWorkItemsEditor *m_editor;
    QGridLayout *m_grid;
    bool m_compact = false;
};

const QStringList &NewWorkItemsEditor::presets()
{
    // Built at the first call and kept, so the returned reference stays valid. Each name becomes
    // both a chip's text and its object name, so the names should differ.
    static const QStringList names{
        QStringLiteral("Pantolon paça kısaltma"), QStringLiteral("Pantolon bel daraltma"),
        QStringLiteral("Ceket kol kısaltma"),     QStringLiteral("Gömlek daraltma"),
        QStringLiteral("Fermuar değişimi"),       QStringLiteral("Düğme dikimi"),
        QStringLiteral("Elbise boy kısaltma"),    QStringLiteral("Etek bel ayarı"),
    };
    return names;
}

NewWorkItemsEditor::NewWorkItemsEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *itemsColumn = new QVBoxLayout(this);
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
    // The chips wrap, so the height they need depends on the width; this tells the column's layout
    // so.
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
        // A temporary button is measured to leave the delete column's width free, so the titles
        // line up with the fields below.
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

    // The first blank row comes last, since addRow() calls changed(), which writes to the total
    // and rest labels created above. It does not ask for the focus.
    addRow(false);
}

double NewWorkItemsEditor::total() const
{
    double sum = 0;
    for (const NewWorkItemRow *row : m_rows)
        sum += row->amount();
    return sum;
}

void NewWorkItemsEditor::setAdvance(double advance)
{
    // Kept here because the rest has to be worked out again whenever a row changes, not only when
    // the advance does.
    m_advance = advance;
    changed();
}

QList<NewWorkItem> NewWorkItemsEditor::items() const
{
    QList<NewWorkItem> items;
    for (const NewWorkItemRow *row : m_rows) {
        const QString name = row->m_name->text().trimmed();
        // A row whose name is empty or just spaces is not an item and is left out.
        if (name.isEmpty())
            continue;
        const int qty = row->qtyValue();
        // The quantity is raised to at least 1 and a missing price becomes 0: the name "Düğme
        // dikimi" with both other fields empty gives quantity 1 at price 0.
        items.push_back(NewWorkItem{name, qty < 1 ? 1 : qty, tutarCoz(row->m_price->text()).value_or(0)});
    }
    return items;
}

bool NewWorkItemsEditor::hasUnsavedInput() const
{
    // A second row counts as input even when it is blank, as the form starts with one.
    if (m_rows.size() > 1)
        return true;
    for (const NewWorkItemRow *row : m_rows)
        if (row->isTouched())
            return true;
    return false;
}

void NewWorkItemsEditor::setCompact(bool compact)
{
    if (compact != m_compact) {
        m_compact = compact;
        for (NewWorkItemRow *row : m_rows)
            row->setCompact(compact);
    }
    // Set outside the check, so the header is right even if the first call brings no change. The
    // titles fit only the wide form, so the compact one hides them.
    m_rowsHeader->setVisible(!m_compact);
}

QWidget *NewWorkItemsEditor::firstField() const
{
    // Needs a row to exist; the constructor adds one and removeRow() refuses to take the last.
    return m_rows.front()->m_name;
}

std::vector<QWidget *> NewWorkItemsEditor::tabChain() const
{
    std::vector<QWidget *> chain;
    // The children include the flow layout itself, which the cast skips. The chips come in the
    // order they were created, that of presets().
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
    return chain;
}

void NewWorkItemsEditor::changed()
{
    // The last remaining row cannot be deleted, so its button is disabled; adding a second row
    // enables both.
    const bool canDelete = m_rows.size() > 1;
    for (NewWorkItemRow *row : m_rows)
        row->refresh(canDelete);
    m_totalValue->setText(para(total()));
    // A total of 500 with an advance of 200 leaves 300; with an advance of 600 the rest shows 0,
    // not a negative sum.
    const double left = total() - m_advance;
    m_restValue->setText(para(left > 0 ? left : 0));
}

void NewWorkItemsEditor::addRow(bool focus)
{
    auto *row = new NewWorkItemRow(this);
    // A new row starts in the wide form, so it takes over the editor's current one.
    row->setCompact(m_compact);
    m_rows.push_back(row);
    m_rowsLayout->addWidget(row);
    // The row is already in m_rows here, so numbering and sums include it, and whoever handles
    // rowsChanged() finds the list complete.
    renumberRows();
    changed();
    Q_EMIT rowsChanged();
    if (focus) {
        // The focus waits for the next turn of the event loop, when the handling of the current
        // key or click is over. The row may be deleted by then, hence the QPointer.
        QPointer<QLineEdit> name(row->m_name);
        QTimer::singleShot(0, this, [name] {
            if (name)
                name->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Enter in the price of the last row opens a new row; in an earlier one it moves to the name of
// the next. A row no longer in the list is ignored.
void NewWorkItemsEditor::priceEntered(NewWorkItemRow *row)
{
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it == m_rows.end())
        return;
    if (it + 1 == m_rows.end())
        addRow();
    else
        (*(it + 1))->m_name->setFocus(Qt::TabFocusReason);
}

void NewWorkItemsEditor::removeRow(NewWorkItemRow *row)
{
    // Keeps the rule of at least one row, whatever the state of the delete button.
    if (m_rows.size() <= 1)
        return;
    auto it = std::find(m_rows.begin(), m_rows.end(), row);
    if (it == m_rows.end())
        return;
    // Asked before the row is hidden, because hiding it moves the focus elsewhere.
    const bool hadFocus = row->isAncestorOf(QApplication::focusWidget());
    // Noted before erase(), which invalidates the iterator.
    const size_t index = size_t(it - m_rows.begin());
    m_rows.erase(it);
    m_rowsLayout->removeWidget(row);
    row->setIndex(-1);
    row->hide();
    row->deleteLater(); // after this click has been handled
    renumberRows();
    changed();
    Q_EMIT rowsChanged();
    // The focus goes to the row that moved up into the gap, or to the new last one: with three
    // rows, removing index 0 leads to index 0 and removing index 2 leads to index 1.
    if (hadFocus)
        m_rows[std::min(index, m_rows.size() - 1)]->m_name->setFocus(Qt::OtherFocusReason);
}

// Fills the first row whose name is blank, even if a price is already typed there, and appends a
// row if there is none. The price is then the next thing to enter, so it gets the focus.
void NewWorkItemsEditor::quick(const QString &name)
{
    NewWorkItemRow *target = nullptr;
    for (NewWorkItemRow *row : m_rows) {
        if (row->m_name->text().trimmed().isEmpty()) {
            target = row;
            break;
        }
    }
    if (!target) {
        // Without focus, as the name is filled in here and a focus call from addRow() would
        // compete with the one for the price.
        addRow(false);
        target = m_rows.back();
    }
    target->m_name->setText(name);
    QPointer<QLineEdit> price(target->m_price);
    // Deferred so that the focus moves after the chip's click has been handled; the guard covers a
    // row removed before then.
    QTimer::singleShot(0, this, [price] {
        if (price)
            price->setFocus(Qt::OtherFocusReason);
    });
}

void NewWorkItemsEditor::renumberRows()
{
    // Object names follow the position in m_rows, so this has to run after each insertion or
    // removal.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setIndex(int(i));
}

} // namespace lumora
