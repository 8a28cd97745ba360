/*
 * Turns version texts such as "1.4.2+37" into numbers that can be compared and shown. Parsing is
 * strict about the three-part core, where a bad piece throws ParseError, but lenient about the
 * build number. For the running application the build is cut off first and handed to parse
 * separately.
 */
#include "core/update/app_version.h"

#include "core/json/json.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace lumora {

namespace {

const QString kInvalidVersion = QStringLiteral("Sürüm numarası geçersiz.");

// Plain decimal digits only: no sign, no blanks.
std::optional<int> wholeNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // Digits alone can still overflow: 2147483648 does not fit an int and gives no number.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

AppVersion AppVersion::parse(const QString &text, std::optional<int> build)
{
    static const QRegularExpression leadingV(QStringLiteral("^[vV]"));
    QString trimmed = text.trimmed();
    trimmed.remove(leadingV);

    const QStringList atPlus = trimmed.split(QLatin1Char('+'));
    const QString core = atPlus.value(0);
    const QString suffix = atPlus.value(1);

    const QStringList pieces = core.split(QLatin1Char('.'));
    // Empty pieces are kept by split, so "1..2" passes this count and is then refused by
    // wholeNumber.
    if (pieces.size() != 3)
        throw ParseError(json::ss(kInvalidVersion));
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> n = wholeNumber(pieces[i]);
        if (!n)
            throw ParseError(json::ss(kInvalidVersion));
        numbers[i] = *n;
    }

    AppVersion v;
    v.major = numbers[0];
    v.minor = numbers[1];
    v.patch = numbers[2];
    // A build passed in wins over the suffix. Otherwise "1.4.2+37" gives 37 and "1.4.2+beta" gives
    // 0; with no plus sign the field keeps its default.
    if (build)
        v.build = *build;
    else if (atPlus.size() > 1)
        v.build = wholeNumber(suffix).value_or(0);
    return v;
}

QString AppVersion::displayVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

int AppVersion::compare(const AppVersion &other) const
{
    const auto order = *this <=> other;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

AppVersion PackageAppVersionProvider::current() const
{
    const QString full = QCoreApplication::applicationVersion();
    const int plus = full.indexOf(QLatin1Char('+'));
    const QString versionText = plus < 0 ? full : full.left(plus);
    std::optional<int> build;
    if (plus >= 0) {
        // An unreadable build is dropped, not reported, while an empty application version still
        // makes parse throw.
        bool ok = false;
        const int n = full.mid(plus + 1).trimmed().toInt(&ok);
        if (ok)
            build = n;
    }
    return AppVersion::parse(versionText, build);
}

} // namespace lumora
