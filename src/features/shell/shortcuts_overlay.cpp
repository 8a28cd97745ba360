/*
 * Shows the panel's keyboard shortcuts in a dialog. The static list in panelShortcuts() is the one
 * source of the rows: the overlay walks it in order and gives each entry its own grid row, the
 * keys as a drawn cap on the left and the action on the right. The list only describes the keys
 * and binds none of them, so a changed shortcut must be changed here too.
 */
#include "features/shell/shortcuts_overlay.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"

#include <QGridLayout>
#include <QPainter>

namespace lumora {

namespace {

// A key cap: the keys in a rounded outline.
class KeyCap : public LmLabel
{
public:
    explicit KeyCap(const QString &keys)
        : LmLabel(keys, LmText::style(13, 600, LmInk(LmRole::ink)))
    {
        setWrap(false);
        setContentsMargins(10, 5, 10, 5);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.lineStrong, 1));
        p.setBrush(pal.surfaceAlt);
        // A 1 px line is centred on its coordinates, so moving the rectangle in by half a pixel
        // keeps the outline sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Ended before the base class paints the text over the face, because a widget takes only
        // one active painter at a time.
        p.end();
        LmLabel::paintEvent(event);
    }
};

} // namespace

const QList<ShortcutInfo> &panelShortcuts()
{
    static const QList<ShortcutInfo> all{
        {QStringLiteral("Ctrl+N"), QStringLiteral("Yeni iş")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("İşlerde ara")},
        {QStringLiteral("Enter"), QStringLiteral("Aramada fiş numarası: işi hemen aç")},
        {QStringLiteral("Ctrl+S  ·  Ctrl+Enter"), QStringLiteral("Yeni işi kaydet")},
        {QStringLiteral("Enter"), QStringLiteral("Son kalemin fiyatında: yeni kalem satırı")},
        {QStringLiteral("Esc  ·  Alt+Sol"), QStringLiteral("Geri")},
        {QStringLiteral("F5"), QStringLiteral("Listeyi yenile")},
        {QStringLiteral("F1"), QStringLiteral("Bu liste")},
    };
    return all;
}

void showShortcutsOverlay(QWidget *context)
{
    // A second call while the overlay is open does nothing: the search covers the whole window and
    // finds the dialog by the object name set below, so the two names must stay equal.
    if (!context || context->window()->findChild<QWidget *>(QStringLiteral("shortcutsOverlay")))
        return;
    auto *dialog = new LmDialogFrame(context, QStringLiteral("Kısayollar"),
                                     QStringLiteral("Klavyeyle daha hızlı çalışmak için"), 480);
    dialog->setObjectName(QStringLiteral("shortcutsOverlay"));
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 4, 0, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const ShortcutInfo &shortcut : panelShortcuts()) {
        grid->addWidget(new KeyCap(shortcut.keys), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(new LmLabel(shortcut.action, LmText::style(14, 400, LmInk(LmRole::inkSoft))), row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    dialog->addBody(table);
    auto *close = new LmButton(
        QStringLiteral("Tamam"), QString(), [dialog] { dialog->accept(); }, LmButtonKind::brand, 42);
    close->setObjectName(QStringLiteral("shortcutsClose"));
    dialog->addAction(close);
    dialog->open();
}

} // namespace lumora
