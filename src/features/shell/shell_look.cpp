/*
 * Supplies palette, font, icon and small widget helpers built on plain Qt classes. The functions
 * share no state: colours are worked out on each call from the palette of the widget passed in, so
 * callers ask again after a theme change. The widget builders return objects without a parent,
 * which the caller must place in a layout or otherwise own. The snack is the exception: it belongs
 * to the window and deletes itself.
 */
#include "features/shell/shell_look.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace lumora {

ShellPalette shellPalette(const QWidget *widget)
{
    // Both lists are positional and follow the field order of ShellPalette, so a field moved or
    // inserted there shifts the colours here.
    if (shownThemeIsDark(widget))
        return {QColor("#0B0C10"), QColor("#15171D"), QColor("#101218"), QColor("#F2F3F7"), QColor("#C4C8D2"),
                QColor("#8D93A1"), QColor("#262933"), QColor("#343845"), QColor("#3A1D20"), QColor("#FF8A8A")};
    return {QColor("#F7F7F4"), QColor("#FFFFFF"), QColor("#FCFCFB"), QColor("#0E1116"), QColor("#353B47"),
            QColor("#6B7180"), QColor("#E6E4DE"), QColor("#D9D6CE"), QColor("#FFEAEA"), QColor("#C43030")};
}

bool shownThemeIsDark(const QWidget *widget)
{
    // Lightness runs from 0 to 255 and is split at the middle: #0B0C10 gives 13 and counts as
    // dark, #F7F7F4 gives 245 and counts as light. A null widget counts as light.
    return widget && widget->palette().color(QPalette::Window).lightness() < 128;
}

QFont shellFont(double size, int weight)
{
    QFont f(QStringLiteral("Inter"));
    // Pixel sizes are whole numbers, so 12.5 becomes 13.
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont shellHeadingFont(double size)
{
    QFont f(QStringLiteral("BricolageGrotesque"));
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Bold);
    return f;
}

QPixmap shellIcon(const QString &, int size, const QColor &color, qreal dpr)
{
    // The bitmap is sized in device pixels but painted in logical ones: size 20 at ratio 2 makes
    // 40x40 pixels, while the circle is still laid out in a 20x20 square.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8));
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    return pm;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    // Starts from the label's own palette so that its other colour roles survive.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QWidget *shellLogo(int height)
{
    auto *l = new QLabel(QStringLiteral("Lumora"));
    l->setFont(shellHeadingFont(height * 0.7));
    return l;
}

QWidget *shellAvatar(const QString &name, int size)
{
    auto *l = new QLabel(name.left(1));
    l->setFixedSize(size, size);
    return l;
}

QWidget *shellBrandButton(const QString &label, const QString &, int height, std::function<void()> onPress)
{
    auto *b = new QPushButton(label);
    b->setFixedHeight(height);
    // The button is also the connection's context, so the callback goes away with it. `onPress`
    // must not be empty, as it is called without a test.
    QObject::connect(b, &QPushButton::clicked, b, [onPress] { onPress(); });
    return b;
}

void setShellButtonBusy(QWidget *button, bool busy)
{
    button->setEnabled(!busy);
}

QWidget *shellPill(const QString &text)
{
    return new QLabel(text);
}

QWidget *shellSpinner(int size)
{
    auto *w = new QWidget;
    w->setFixedSize(size, size);
    return w;
}

QWidget *shellEmpty(const QString &, const QString &title, const QString &message)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("emptyTitle"));
    auto *m = new QLabel(message);
    m->setObjectName(QStringLiteral("emptyMessage"));
    l->addStretch(1);
    l->addWidget(t, 0, Qt::AlignHCenter);
    l->addWidget(m, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return w;
}

void shellSnack(QWidget *over, const QString &text)
{
    auto *l = new QLabel(text, over->window());
    l->setObjectName(QStringLiteral("snackBar"));
    // The size must be settled before the move, which centres by it: a 200x30 label in a 1000x700
    // window lands at (400, 646).
    l->adjustSize();
    l->move((over->window()->width() - l->width()) / 2, over->window()->height() - l->height() - 24);
    l->show();
    // With the label as context, the timer does nothing if the window has already destroyed it.
    QTimer::singleShot(4000, l, &QObject::deleteLater);
}

} // namespace lumora
