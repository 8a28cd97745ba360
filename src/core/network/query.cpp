/*
 * Builds the query part of a request path: names and values are encoded one by one, so a "&" or
 * "=" inside them cannot split a pair.
 */
#include "core/network/query.h"

namespace lumora {

QString encodeQueryComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Unsigned, because a plain char may be negative above 0x7F and b >> 4 would then index
        // before the table.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out.append(c);
        } else if (b == ' ') {
            out.append('+');
        } else {
            // "ş" is the UTF-8 bytes C5 9F and becomes "%C5%9F".
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

QString encodeQuery(const QList<QPair<QString, QString>> &parameters)
{
    QStringList pairs;
    pairs.reserve(parameters.size());
    for (const auto &[name, value] : parameters)
        pairs.append(encodeQueryComponent(name) + QLatin1Char('=') + encodeQueryComponent(value));
    return pairs.join(QLatin1Char('&'));
}

QString withQuery(const QString &path, const QList<QPair<QString, QString>> &parameters)
{
    // `path` must not hold a query yet, since "?" is added unconditionally below.
    if (parameters.isEmpty())
        return path;
    return path + QLatin1Char('?') + encodeQuery(parameters);
}

} // namespace lumora
