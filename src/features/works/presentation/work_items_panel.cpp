/*
 * Builds a finished widget tree from a WorkDetail in one pass and keeps no link to the data, so a
 * changed work needs a new panel. The rows are separate layouts stacked in one column. They line
 * up as a table because the header, the rows and the footer use the same side inset and the same
 * fixed width for the amounts at the right. The strips and dividers take their colours from the
 * theme at paint time.
 */
#include "features/works/presentation/work_items_panel.h"

#include "core/format/format.h"
#include "core/widgets/lm_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lumora {

namespace {

// A 1-pixel rule in the line colour.
class Divider : public QWidget
{
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LmContext::lm(this).line); }
};

// The header strip of the items table.
class Strip : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), LmContext::lm(this).surfaceAlt); }
};

LmLabel *label(const QString &text, const LmTextStyle &style, Qt::Alignment align = Qt::AlignLeft)
{
    auto *l = new LmLabel(text, style);
    l->setAlignment(align);
    return l;
}

// A fixed width is what makes a column here: each row has its own layout, so a cell sized by its
// text would shift from row to row.
LmLabel *cell(const QString &text, const LmTextStyle &style, int width)
{
    LmLabel *l = label(text, style, Qt::AlignRight);
    l->setFixedWidth(width);
    return l;
}

} // namespace

QWidget *workItemsPanel(const WorkDetail &work, bool compact)
{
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
    if (!compact) {
        auto *strip = new Strip;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(inset, 9, inset, 9);
        row->setSpacing(0);
        const LmTextStyle head = LmText::style(12, 700, LmRole::inkMuted);
        // The name takes what the fixed cells leave: with insets of 22 and cells of 60, 100 and
        // 110, a body 600 wide gives it 600 - 44 - 270 = 286.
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
        // Rules stand between the items; the first one already has the strip or the divider above
        // it.
        if (i > 0)
            l->addWidget(new Divider);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("item-%1").arg(i));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(inset, 12, inset, 12);
        row->setSpacing(0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        if (compact) {
            texts->addWidget(label(QString::number(item.qty) + QStringLiteral(" × ") + item.name, strong));
            texts->addWidget(label(QStringLiteral("Birim ") + para(item.price), small));
        } else {
            texts->addWidget(label(item.name, strong));
        }
        if (item.note)
            texts->addWidget(label(*item.note, small));
        row->addLayout(texts, 1);
        if (!compact) {
            row->addWidget(cell(QString::number(item.qty), plain, 60), 0, Qt::AlignTop);
            row->addWidget(cell(para(item.price), plain, 100), 0, Qt::AlignTop);
        }
        // Bold in the compact form, where it is the one figure at the right of the row.
        row->addWidget(cell(para(item.lineAmount()), compact ? strong : plain, 110), 0, Qt::AlignTop);
        l->addWidget(line);
    }
    {
        // With no items the loop above adds nothing, and the footer still shows the total.
        l->addWidget(new Divider);
        auto *footer = new QWidget;
        footer->setObjectName(QStringLiteral("itemsFooter"));
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(inset, 14, inset, 14);
        row->setSpacing(12);
        row->addWidget(label(QStringLiteral("Toplam"), strong, Qt::AlignRight), 1);
        // Taken from work.total, not added up from the rows. The width of 110 sets it under the
        // amounts.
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
        l->addSpacing(6);
    }
    // The panel has no parent yet; the caller takes it over by placing it.
    auto *panel = new LmPanel(QStringLiteral("İşlemler"), body, QString(), true);
    panel->setObjectName(QStringLiteral("itemsPanel"));
    return panel;
}

} // namespace lumora
