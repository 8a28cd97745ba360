#pragma once

// Small pieces both panels of the new work form use.

#include <QString>

class QLineEdit;
class QRegularExpressionValidator;
class QObject;

namespace lumora {

// Digits with a decimal point or comma: what an amount may be typed with.
QRegularExpressionValidator *amountValidator(QObject *parent);

// A fixed text at the right end inside a line edit ("₺").
void addSuffix(QLineEdit *edit, const QString &suffix);

} // namespace lumora
