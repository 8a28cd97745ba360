#include "features/works/presentation/receipt_barcode.h"

#include <zint.h>

#include <memory>

namespace lumora {

std::optional<BarcodeBars> code128(const QString &text)
{
    const QByteArray data = text.toLatin1();
    // Code 128 carries Latin-1 at most; anything else would be encoded as something else.
    if (text.isEmpty() || QString::fromLatin1(data) != text)
        return std::nullopt;
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0; // the number is printed as text just above
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), static_cast<int>(data.size()), 0);
    if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0 || symbol->vector->width <= 0)
        return std::nullopt;
    // Vector units are modules times the symbol's scale.
    const double unit = symbol->vector->width / symbol->width;
    BarcodeBars out;
    out.modules = symbol->width;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        out.bars.append(BarcodeBars::Bar{r->x / unit, r->width / unit});
    return out;
}

} // namespace lumora
