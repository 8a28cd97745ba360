#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace lumora {

// One name or value of a URL query: UTF-8; ASCII letters, digits and - . _ ~ kept; a space becomes
// "+"; every other byte %XX with upper-case hex digits.
QString encodeQueryComponent(const QString &text);

// name=value pairs, each side encoded as above, joined with "&", in the given order.
QString encodeQuery(const QList<QPair<QString, QString>> &parameters);

// `path` alone when there are no parameters, else path + "?" + the encoded query.
QString withQuery(const QString &path, const QList<QPair<QString, QString>> &parameters);

} // namespace lumora
