#pragma once

// Layout faults of a shown widget tree, as a person would see them: a control squeezed below its
// least size, two controls drawn over each other, a control reaching out of its parent, a button
// or chip whose text is cut, a label cut with "…" where nothing should be.

#include "core/widgets/lm_widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace lumora::test {

// How a widget is named in a fault: class, object name, and its place in the tree.
inline QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (auto *label = qobject_cast<const LmLabel *>(w))
        name += QStringLiteral(" \"%1\"").arg(label->text().left(30));
    else if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text().left(30));
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in #") + p->objectName();
            break;
        }
    }
    return name;
}

// Widgets the check leaves alone with everything inside them: the parts of Qt's own compound
// controls (a scroll area's bars, a line edit's buttons, a calendar's cells).
inline bool isQtInternal(const QWidget *w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) && w->objectName() != QLatin1String("qt_scrollarea_viewport"))
        return true;
    const QByteArray cls = w->metaObject()->className();
    return cls == "QLineEditIconButton" || cls == "QScrollBar" || cls == "QCalendarView" || cls == "QToolButton"
        || cls == "QComboBoxPrivateContainer" || cls == "QFocusFrame" || cls == "QSizeGrip";
}

// A widget placed over others on purpose: the dimmed layer of a dialog, the page's refresh
// indicator, a snack bar, a drawer; the kit marks them with the property "lmOverlay".
inline bool isOverlay(const QWidget *w)
{
    return w->property("lmOverlay").toBool();
}

// The least width a layout may give `w` without cutting it (what QLayout itself honours).
inline QSize leastSize(const QWidget *w)
{
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize minHint = w->minimumSizeHint();
    QSize least;
    least.setWidth(w->minimumWidth() > 0                                            ? w->minimumWidth()
                       : policy.horizontalPolicy() == QSizePolicy::Ignored          ? 0
                       : (policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) != 0 ? minHint.width()
                                                                                    : hint.width());
    least.setHeight(w->minimumHeight() > 0                                         ? w->minimumHeight()
                        : policy.verticalPolicy() == QSizePolicy::Ignored          ? 0
                        : (policy.verticalPolicy() & QSizePolicy::ShrinkFlag) != 0 ? minHint.height()
                                                                                   : hint.height());
    return least.expandedTo(QSize(0, 0));
}

// The faults of every shown widget below `root` (the root itself is sized by the test).
inline QStringList geometryFaults(QWidget *root)
{
    QStringList faults;
    const auto visit = [&](auto &&self, QWidget *parent) -> void {
        const bool scrolls = qobject_cast<QAbstractScrollArea *>(parent) != nullptr;
        QList<QWidget *> shown;
        for (QObject *o : parent->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isWindow() || !w->isVisibleTo(root) || isQtInternal(w))
                continue;
            shown << w;
        }
        for (QWidget *w : shown) {
            const QRect g = w->geometry();
            const bool scrolled = scrolls || parent->objectName() == QLatin1String("qt_scrollarea_viewport");
            if (!isOverlay(w) && g.width() > 0 && g.height() > 0) {
                // Squeezed below its least size.
                const QSize least = leastSize(w);
                if (g.width() + 1 < least.width() || g.height() + 1 < least.height())
                    faults << QStringLiteral("%1: %2×%3, needs %4×%5")
                                  .arg(describe(w))
                                  .arg(g.width())
                                  .arg(g.height())
                                  .arg(least.width())
                                  .arg(least.height());
                // Wrapped text shorter than its lines at this width.
                else if (w->hasHeightForWidth() && !qobject_cast<QAbstractScrollArea *>(w)
                         && g.height() + 1 < w->heightForWidth(g.width()))
                    faults << QStringLiteral("%1: %2 high at %3 wide, its lines need %4")
                                  .arg(describe(w))
                                  .arg(g.height())
                                  .arg(g.width())
                                  .arg(w->heightForWidth(g.width()));
                // Reaching out of its parent.
                if (!scrolled && !parent->rect().adjusted(-1, -1, 1, 1).contains(g))
                    faults << QStringLiteral("%1: at %2,%3 %4×%5 outside its parent's %6×%7")
                                  .arg(describe(w))
                                  .arg(g.x())
                                  .arg(g.y())
                                  .arg(g.width())
                                  .arg(g.height())
                                  .arg(parent->width())
                                  .arg(parent->height());
            }
            // A button's text cut.
            if (auto *button = qobject_cast<LmButton *>(w);
                button && !button->label().isEmpty() && g.width() + 1 < button->sizeHint().width())
                faults << QStringLiteral("%1: text cut, %2 wide of %3")
                              .arg(describe(w))
                              .arg(g.width())
                              .arg(button->sizeHint().width());
            // Chips cut, unless the track has the whole line to itself and scrolls.
            if (auto *chips = qobject_cast<LmChips *>(w);
                chips && g.width() + 1 < chips->sizeHint().width() && g.width() + 2 < parent->contentsRect().width())
                faults << QStringLiteral("%1: chips cut, %2 wide of %3 with room beside it")
                              .arg(describe(w))
                              .arg(g.width())
                              .arg(chips->sizeHint().width());
            // Text cut with an ellipsis where the design does not cut.
            if (auto *label = qobject_cast<LmLabel *>(w);
                label && label->isElided() && !label->property("lmMayElide").toBool())
                faults << QStringLiteral("%1: text cut with an ellipsis at %2 wide").arg(describe(w)).arg(g.width());
        }
        // Two siblings drawn over each other.
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j) {
                QWidget *a = shown[i], *b = shown[j];
                if (isOverlay(a) || isOverlay(b))
                    continue;
                const QRect overlap = a->geometry() & b->geometry();
                if (overlap.width() > 1 && overlap.height() > 1)
                    faults << QStringLiteral("%1 and %2 overlap by %3×%4")
                                  .arg(describe(a), describe(b))
                                  .arg(overlap.width())
                                  .arg(overlap.height());
            }
        }
        for (QWidget *w : shown)
            self(self, w);
    };
    visit(visit, root);
    return faults;
}

} // namespace lumora::test
