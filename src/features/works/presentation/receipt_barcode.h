#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lumora {

// A one-row barcode as its bars, in modules (the narrowest bar's width), without quiet zones.
struct BarcodeBars
{
    struct Bar
    {
        double start = 0;
        double width = 0;
    };
    int modules = 0; // width of the whole symbol
    QList<Bar> bars;
};

// The Code 128 symbol of `text` (libzint picks the shortest code sets); none when the text has
// characters Code 128 cannot carry, or is empty.
std::optional<BarcodeBars> code128(const QString &text);

} // namespace lumora
