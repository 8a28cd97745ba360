#include "core/format/format.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace lumora {

namespace {

const QString kDash = QStringLiteral("—");

const std::array<QString, 12> kShortMonths{
    QStringLiteral("Oca"), QStringLiteral("Şub"), QStringLiteral("Mar"), QStringLiteral("Nis"),
    QStringLiteral("May"), QStringLiteral("Haz"), QStringLiteral("Tem"), QStringLiteral("Ağu"),
    QStringLiteral("Eyl"), QStringLiteral("Eki"), QStringLiteral("Kas"), QStringLiteral("Ara"),
};

const std::array<QString, 12> kLongMonths{
    QStringLiteral("Ocak"),  QStringLiteral("Şubat"),   QStringLiteral("Mart"),   QStringLiteral("Nisan"),
    QStringLiteral("Mayıs"), QStringLiteral("Haziran"), QStringLiteral("Temmuz"), QStringLiteral("Ağustos"),
    QStringLiteral("Eylül"), QStringLiteral("Ekim"),    QStringLiteral("Kasım"),  QStringLiteral("Aralık"),
};

const std::array<QString, 7> kWeekdays{
    QStringLiteral("Pazartesi"), QStringLiteral("Salı"),      QStringLiteral("Çarşamba"), QStringLiteral("Perşembe"),
    QStringLiteral("Cuma"),      QStringLiteral("Cumartesi"), QStringLiteral("Pazar"),
};

// Writes a non-negative value with `digits` fractional digits, rounding on the exact decimal value of
// the double with halves going up (as a decimal fixed-point writer does; printf would round half to
// even, so 0.125 would become 0.12 instead of 0.13).
std::string fixedHalfUp(double value, int digits)
{
    // A double that is not exactly halfway lies at least ~1e-19 away from the halfway point at two
    // digits, so 30 extra digits (to_chars writes them exactly) are enough to decide.
    const int extra = 30;
    // The largest double has 309 integer digits.
    char buffer[400];
    const std::to_chars_result written
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits + extra);
    const std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);

    const size_t point = text.find('.');
    const bool up = text[point + 1 + static_cast<size_t>(digits)] >= '5';
    std::string kept = text.substr(0, point) + text.substr(point + 1, static_cast<size_t>(digits));
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[static_cast<size_t>(i)] == '9') {
                kept[static_cast<size_t>(i)] = '0';
            } else {
                ++kept[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    const size_t integerDigits = kept.size() - static_cast<size_t>(digits);
    if (digits == 0)
        return kept;
    return kept.substr(0, integerDigits) + '.' + kept.substr(integerDigits);
}

QString groupThousands(const QString &digits)
{
    static const QRegularExpression re(QStringLiteral("\\B(?=(\\d{3})+(?!\\d))"));
    QString grouped = digits;
    grouped.replace(re, QStringLiteral("."));
    return grouped;
}

bool isMissing(const std::optional<QDateTime> &value)
{
    return !value || !value->isValid();
}

// The PC's own clock: a value held in UTC or at an offset shows as the local time of that instant;
// a local value (read without a zone, or taken from the clock) stays as it is.
QDateTime onLocalClock(const QDateTime &value)
{
    return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString para(double amount)
{
    if (!std::isfinite(amount))
        return kDash;

    // 1. Whole kuruş, halves away from zero; is there a kuruş part?
    double rest = std::fmod(std::round(amount * 100.0), 100.0);
    if (rest < 0)
        rest += 100.0;
    const bool hasKurus = rest != 0.0;

    // 2. Fixed-point digits of the absolute value.
    const std::string fixed = fixedHalfUp(std::fabs(amount), hasKurus ? 2 : 0);
    const size_t point = fixed.find('.');
    const QString integerDigits = QString::fromStdString(fixed.substr(0, point));
    const QString fraction = point == std::string::npos ? QString() : QString::fromStdString(fixed.substr(point + 1));

    // An amount that rounds to nothing has no sign: "-0 ₺" would be a wrong figure.
    const bool allZero = fixed.find_first_not_of("0.") == std::string::npos;
    QString out;
    if (amount < 0 && !allZero)
        out += QLatin1Char('-');
    out += groupThousands(integerDigits);
    if (hasKurus)
        out += QLatin1Char(',') + fraction;
    out += QStringLiteral(" ₺");
    return out;
}

QString sayi(std::int64_t n)
{
    // Through the unsigned magnitude: -INT64_MIN does not fit.
    const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    const QString grouped = groupThousands(QString::number(magnitude));
    return n < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString tarih(const std::optional<QDateTime> &value)
{
    if (isMissing(value))
        return kDash;
    const QDate d = onLocalClock(*value).date();
    return QStringLiteral("%1 %2 %3").arg(d.day()).arg(kShortMonths[static_cast<size_t>(d.month() - 1)]).arg(d.year());
}

QString tarihSaat(const std::optional<QDateTime> &value)
{
    if (isMissing(value))
        return kDash;
    const QTime t = onLocalClock(*value).time();
    return tarih(value) + QStringLiteral(", ") + twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
}

QString telefon(const QString &phone)
{
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    static const QRegularExpression prefix(QStringLiteral("^(90(?=5\\d{9}$)|0(?=5\\d{9}$))"));
    static const QRegularExpression mobile(QStringLiteral("^5\\d{9}$"));

    QString digits = phone;
    digits.remove(nonDigit);
    const auto m = prefix.match(digits);
    if (m.hasMatch())
        digits.remove(0, m.capturedLength());
    if (mobile.match(digits).hasMatch()) {
        return QLatin1Char('0') + digits.mid(0, 3) + QLatin1Char(' ') + digits.mid(3, 3) + QLatin1Char(' ')
            + digits.mid(6, 2) + QLatin1Char(' ') + digits.mid(8, 2);
    }
    return phone.isEmpty() ? kDash : phone;
}

std::optional<double> tutarCoz(const QString &typed)
{
    // Unicode whitespace too: amounts pasted from elsewhere often carry no-break spaces.
    static const QRegularExpression blanks(QStringLiteral("[\\s₺]"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));

    QString text = typed;
    text.remove(blanks);
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(QLatin1Char(','))) {
        text.remove(QLatin1Char('.'));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // An exponent out of range would give an infinite amount; that is no amount.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString basHarfler(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QString letters;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QString &word = words[i];
        // The first character, whole even when it lies outside the basic plane.
        const qsizetype len = word.size() > 1 && word[0].isHighSurrogate() && word[1].isLowSurrogate() ? 2 : 1;
        const QString first = word.left(len);
        letters += first == QLatin1String("i") ? QStringLiteral("İ") : first.toUpper();
    }
    return letters.isEmpty() ? QStringLiteral("L") : letters;
}

QString capitaliseWords(const QString &text)
{
    QString fixed = text;
    for (qsizetype i = 0; i < fixed.size(); ++i) {
        if ((i == 0 || fixed[i - 1].isSpace()) && fixed[i].isLower())
            fixed[i] = fixed[i] == u'i' ? QChar(0x0130) : fixed[i].toUpper();
    }
    return fixed;
}

QString selam(const QDateTime &now)
{
    const int hour = onLocalClock(now).time().hour();
    if (hour < 6)
        return QStringLiteral("İyi geceler");
    if (hour < 12)
        return QStringLiteral("Günaydın");
    if (hour < 18)
        return QStringLiteral("İyi günler");
    return QStringLiteral("İyi akşamlar");
}

QString uzunTarih(const QDateTime &value)
{
    if (!value.isValid())
        return kDash;
    const QDate d = onLocalClock(value).date();
    return QStringLiteral("%1 %2 %3, %4")
        .arg(d.day())
        .arg(kLongMonths[static_cast<size_t>(d.month() - 1)])
        .arg(d.year())
        .arg(kWeekdays[static_cast<size_t>(d.dayOfWeek() - 1)]);
}

std::int64_t kalanGun(const QDateTime &first, const QDateTime &second)
{
    // Calendar dates only, so a daylight-saving change never shifts the count.
    return onLocalClock(second).date().daysTo(onLocalClock(first).date());
}

QString smsCounter(const QString &text)
{
    static const QRegularExpression turkish(QStringLiteral("[ğĞşŞıİ]"));
    const qsizetype length = text.size();
    const bool isTurkish = turkish.match(text).hasMatch();
    qsizetype limit = isTurkish ? 70 : 160;
    if (length > limit)
        limit = isTurkish ? 67 : 153;
    const qsizetype messages = length == 0 ? 1 : (length + limit - 1) / limit;
    return QStringLiteral("%1 karakter · %2 SMS").arg(length).arg(messages);
}

} // namespace lumora
