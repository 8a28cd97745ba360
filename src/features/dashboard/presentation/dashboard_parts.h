#pragma once

// The pieces the start page is built of: its cards, its figures, the rows of its two work lists,
// the greeting line. Each is a plain widget the page puts into the kit's arrangements.

#include "core/theme/lm_theme.h"
#include "features/dashboard/domain/dashboard_summary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace lumora {

// A card of the page: its title, an optional muted subtitle, an optional "Tümü →" on the right
// (when `link` is set), then `body`.
QWidget *dashboardPanel(const QString &name, const QString &title, const QString &subtitle, std::function<void()> link,
                        QWidget *body);

// One figure: icon in its box, label, the value large, and a coloured text with a muted suffix.
QWidget *dashboardStat(const QString &name, const QString &icon, const QString &label, const QString &value,
                       const QString &colored, LmInk coloredInk, const QString &suffix, std::optional<LmInk> boxFill,
                       LmInk iconColor);

// How a row of the page's work lists shows: its element keys, the subtitle in the error colour
// when late, the room before `trailing`, and what a screen reader says (empty: Qt's own).
struct DashboardRowLook
{
    QString key;
    QString nameKey; // empty: the name has none
    QString subtitleKey;
    bool late = false;
    int trailingGap = 10;
    QString accessibleName;
};

// A work in one of the page's lists: the customer's avatar and name, a subtitle of up to two
// lines, `trailing` at the right end. Clicking opens the work only when `onOpen` is set.
QWidget *dashboardRow(std::int64_t id, const QString &customerName, const QString &subtitle,
                      const DashboardRowLook &look, QWidget *trailing, std::function<void(std::int64_t)> onOpen);

// A row of the two lists (ready and upcoming works).
QWidget *dashboardWorkRow(const WorkSummary &work, const QString &subtitle, bool late, QWidget *trailing,
                          std::function<void(std::int64_t)> onOpen);

// The rows of a list, one under the other.
QWidget *dashboardRows(const QString &name, const QList<QWidget *> &children);

// A block whose `child` sits in its middle (the spinner, the failure).
QWidget *dashboardCentred(QWidget *child, const QString &name);

// The greeting `text` with `buttons` (may be null) at the right end; the buttons wrap under the
// text when the text would be left too little room.
QWidget *dashboardHello(QWidget *text, QWidget *buttons);

} // namespace lumora
