/*
 * Gives line edits for amounts a character filter and a fixed suffix drawn inside the field.
 */
#include "features/works/presentation/new_work_fields.h"

#include "core/widgets/lm_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace lumora {

QRegularExpressionValidator *amountValidator(QObject *parent)
{
    // Filters characters only: an empty text or "1.2,3" passes, and whoever parses the text
    // decides.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), parent);
}

void addSuffix(QLineEdit *edit, const QString &suffix)
{
    auto *label = new LmLabel(suffix, LmText::style(14, 500, LmInk(LmRole::inkMuted)), edit);
    label->setWrap(false);
    // Clicks on the suffix reach the line edit and place the cursor.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch(1);
    row->addWidget(label, 0, Qt::AlignVCenter);
    QMargins margins = edit->textMargins();
    // Widens the existing right margin so that typed text ends before the suffix.
    margins.setRight(margins.right() + 18);
    edit->setTextMargins(margins);
}

} // namespace lumora
