#pragma once

#include <QString>

namespace lumora {

// Lower case by the Turkish rule, for matching what a user types against stored text: "I" becomes
// "ı" and "İ" becomes "i" (QString::toLower would give "i" and "i̇"), so "ışık" finds "IŞIK" and
// "istanbul" finds "İSTANBUL". A dot above (U+0307) after an i or I is dropped.
QString foldTurkish(const QString &text);

} // namespace lumora
