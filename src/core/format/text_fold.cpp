/*
 * Lowers text by the Turkish rule in one pass over its UTF-16 units, so that two texts folded this
 * way can be compared directly.
 */
#include "core/format/text_fold.h"

namespace lumora {

QString foldTurkish(const QString &text)
{
    constexpr char16_t dotlessI = u'ı';
    constexpr char16_t dottedCapitalI = u'İ';
    constexpr char16_t combiningDot = 0x0307;

    QString out;
    out.reserve(text.size());
    const QChar *chars = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        const bool dotFollows = i + 1 < n && chars[i + 1].unicode() == combiningDot;
        if (c == u'I') {
            out.append(QChar(dotFollows ? u'i' : dotlessI));
            i += dotFollows ? 1 : 0;
        } else if (c == dottedCapitalI) {
            out.append(QLatin1Char('i'));
        } else if (c == u'i' && dotFollows) {
            out.append(QLatin1Char('i'));
            ++i;
        } else if (c < 0x80) {
            out.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n) {
            // A character outside the basic plane takes two units, which must be lowered as one;
            // the extra step skips the second.
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, chars[i + 1].unicode()));
            out.append(QString::fromUcs4(&lower, 1));
            ++i;
        } else {
            out.append(QChar(char16_t(QChar::toLower(char32_t(c)))));
        }
    }
    return out;
}

} // namespace lumora
