/*
 * Pins the texts shown to the user in Turkish form: money, counts, dates, greetings, phone
 * numbers, initials and the SMS counter, and also the reading of typed amounts. Most checks are
 * tables, where a _data slot supplies rows of input and expected text and the slot of the same
 * name compares them. The time tests go further and join json::parseDateTime, the date formatters
 * and csvDate, so that one server time gives the same day on screen and in the export. Tests whose
 * result depends on the PC's zone set one with ScopedLocalZone before they call the code; the
 * others use local values, whose fields are shown as built.
 */
#include "core/format/csv_export.h"
#include "core/format/format.h"
#include "core/json/json.h"
#include "support/local_zone.h"

#include <QTest>
#include <QTimeZone>

#include <optional>

using namespace lumora;

namespace {

// Builds a value in local time unless a spec is given. Local values keep the date and time fields
// passed in, whatever zone the PC has.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, Qt::TimeSpec spec = Qt::LocalTime)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), spec);
}

} // namespace

// Several slots carry the name of the function they test. Inside the class the slot hides that
// function, so these calls need the lumora:: prefix despite the using directive; tarih and csvDate
// have no slot of that name and go without it.
class TestFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void para_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // Whole lira are shown without decimals. Once there are kuruş, two digits are always
        // written, as in 1.250,50.
        QTest::newRow("zero") << 0.0 << QStringLiteral("0 ₺");
        QTest::newRow("thousands") << 1250.0 << QStringLiteral("1.250 ₺");
        QTest::newRow("half lira") << 1250.5 << QStringLiteral("1.250,50 ₺");
        QTest::newRow("millions, rounded kuruş") << 1234567.891 << QStringLiteral("1.234.567,89 ₺");
        QTest::newRow("negative kuruş") << -75.25 << QStringLiteral("-75,25 ₺");
        // Rounding to kuruş comes before the choice to drop decimals: 99.999 becomes 100.00, which
        // is whole, so no ",00" is left.
        QTest::newRow("rounds up to whole lira") << 99.999 << QStringLiteral("100 ₺");
        QTest::newRow("negative thousands") << -1234.5 << QStringLiteral("-1.234,50 ₺");
        QTest::newRow("one million") << 1000000.0 << QStringLiteral("1.000.000 ₺");
        QTest::newRow("no separator below 1000") << 999.0 << QStringLiteral("999 ₺");
        QTest::newRow("ten kuruş shows two digits") << 1000.1 << QStringLiteral("1.000,10 ₺");
        // The sum is 0.30000000000000004 in binary. Rounding to two digits removes the noise.
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << QStringLiteral("0,30 ₺");
        // Sixteen digits must still come out grouped and without an exponent.
        QTest::newRow("large") << 1e15 << QStringLiteral("1.000.000.000.000.000 ₺");
        // Exact halves go away from zero (printf would give 0,12).
        QTest::newRow("exact half kuruş") << 0.125 << QStringLiteral("0,13 ₺");
        // 1234.125 is exact in binary, so this is a true half and goes up to 1234.13. Rounding
        // halves to even would give 1234.12.
        QTest::newRow("exact half kuruş, thousands") << 1234.125 << QStringLiteral("1.234,13 ₺");
        QTest::newRow("exact half kuruş, negative") << -0.125 << QStringLiteral("-0,13 ₺");
        // The nearest double to 999.995 lies slightly above the half. The carry runs through all
        // the nines, adds a digit and so brings in the thousands separator.
        QTest::newRow("carry through nines") << 999.995 << QStringLiteral("1.000 ₺");
        // The double below 2.675 stays below the half.
        QTest::newRow("binary value just below a half") << 2.675 << QStringLiteral("2,67 ₺");
        // The double nearest to 0.005 is slightly above it, so it rounds up to one kuruş.
        QTest::newRow("half a kuruş") << 0.005 << QStringLiteral("0,01 ₺");
        QTest::newRow("minus half a kuruş") << -0.005 << QStringLiteral("-0,01 ₺");
        // Rounds to zero: no minus sign.
        QTest::newRow("tiny negative") << -0.004 << QStringLiteral("0 ₺");
        // The sign must come from the rounded amount, not from the sign bit, which is set on
        // negative zero.
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0 ₺");
    }
    void para()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(lumora::para(amount), expected);
    }

    void paraOfNonFiniteDoesNotCrash()
    {
        // NaN and infinity have no digits to group or round, so both give the same dash that
        // stands for a missing date.
        QCOMPARE(lumora::para(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("—"));
        QCOMPARE(lumora::para(std::numeric_limits<double>::infinity()), QStringLiteral("—"));
    }

    void sayi_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        QTest::newRow("below a thousand") << qint64(999) << QStringLiteral("999");
        QTest::newRow("a thousand") << qint64(1000) << QStringLiteral("1.000");
        QTest::newRow("millions") << qint64(1234567) << QStringLiteral("1.234.567");
        QTest::newRow("negative") << qint64(-12345) << QStringLiteral("-12.345");
        // The magnitude of the smallest qint64 is one more than the largest, so negating the value
        // before grouping its digits would overflow.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("-9.223.372.036.854.775.808");
    }

    void sayi()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(lumora::sayi(n), expected);
    }

    void monthAndDayNames_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");
        // The names are held as UTF-8 bytes and need fromUtf8 wherever they are used, because of
        // letters such as Ş and ğ.
        const char *shortNames[] = {"Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"};
        const char *longNames[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                                   "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};
        const char *weekdays[] = {"Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar"};
        // One date in each month covers every short and long month name.
        for (int m = 1; m <= 12; ++m) {
            const QDateTime v = at(2024, m, 5);
            // Qt numbers weekdays from 1 for Monday to 7 for Sunday, hence the minus one. 5
            // January 2024 gives 5, which is index 4, Cuma.
            QTest::addRow("month %d", m) << v << QStringLiteral("5 %1 2024").arg(QString::fromUtf8(shortNames[m - 1]))
                                         << QStringLiteral("5 %1 2024, %2")
                                                .arg(QString::fromUtf8(longNames[m - 1]),
                                                     QString::fromUtf8(weekdays[v.date().dayOfWeek() - 1]));
        }
        // 4 to 10 March 2024 run Monday to Sunday.
        for (int d = 4; d <= 10; ++d) {
            // Here the expected weekday comes from the loop counter and not from Qt, so the
            // weekday order is checked independently. Day 4 takes index 0, Pazartesi, and day 10
            // takes index 6, Pazar.
            QTest::addRow("weekday %d", d - 3)
                << at(2024, 3, d) << QStringLiteral("%1 Mar 2024").arg(d)
                << QStringLiteral("%1 Mart 2024, %2").arg(d).arg(QString::fromUtf8(weekdays[d - 4]));
        }
    }
    void monthAndDayNames()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, shortText);
        QFETCH(QString, longText);
        QCOMPARE(tarih(value), shortText);
        QCOMPARE(uzunTarih(value), longText);
    }

    void dates_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("value");
        QTest::addColumn<QString>("tarihText");
        QTest::addColumn<QString>("tarihSaatText");
        QTest::newRow("absent") << std::optional<QDateTime>() << QStringLiteral("—") << QStringLiteral("—");
        // A value that is present but invalid must look just like an absent one.
        QTest::newRow("invalid") << std::optional<QDateTime>(QDateTime()) << QStringLiteral("—") << QStringLiteral("—");
        QTest::newRow("morning") << std::optional(at(2024, 3, 5, 9, 7)) << QStringLiteral("5 Mar 2024")
                                 << QStringLiteral("5 Mar 2024, 09:07");
        // Midnight is a real time and is written as 00:00, not left out.
        QTest::newRow("midnight") << std::optional(at(2024, 12, 31, 0, 0)) << QStringLiteral("31 Ara 2024")
                                  << QStringLiteral("31 Ara 2024, 00:00");
        QTest::newRow("evening") << std::optional(at(2024, 1, 1, 23, 59)) << QStringLiteral("1 Oca 2024")
                                 << QStringLiteral("1 Oca 2024, 23:59");
    }
    void dates()
    {
        QFETCH(std::optional<QDateTime>, value);
        QFETCH(QString, tarihText);
        QFETCH(QString, tarihSaatText);
        // Both functions get the optional itself, so the dash for a missing value is chosen inside
        // them and callers need no check.
        QCOMPARE(tarih(value), tarihText);
        QCOMPARE(tarihSaat(value), tarihSaatText);
    }

    // A time from the server shows on the PC's own clock: an offset or "Z" is respected, a time
    // without one is shown as written.
    void serverTimesOnLocalClock_data()
    {
        // Each row gives the PC's zone, the text as the server sends it, and the three texts that
        // must come out of it.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("tarihSaatText");
        QTest::addColumn<QString>("uzunTarihText");
        QTest::addColumn<QString>("csvText");
        const QByteArray istanbul("Europe/Istanbul");
        QTest::newRow("Istanbul, server's own offset")
            << istanbul << QStringLiteral("2025-03-05T14:30:00+03:00") << QStringLiteral("5 Mar 2025, 14:30")
            << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
        QTest::newRow("Istanbul, Z") << istanbul << QStringLiteral("2025-03-05T11:30:00Z")
                                     << QStringLiteral("5 Mar 2025, 14:30") << QStringLiteral("5 Mart 2025, Çarşamba")
                                     << QStringLiteral("05.03.2025");
        // 22:30 UTC plus three hours is 01:30 on the next day, so the date and the weekday move on
        // as well as the hour.
        QTest::newRow("Istanbul, Z late in the day")
            << istanbul << QStringLiteral("2025-03-05T22:30:00.000Z") << QStringLiteral("6 Mar 2025, 01:30")
            << QStringLiteral("6 Mart 2025, Perşembe") << QStringLiteral("06.03.2025");
        QTest::newRow("Istanbul, no offset")
            << istanbul << QStringLiteral("2025-03-05T14:30:00") << QStringLiteral("5 Mar 2025, 14:30")
            << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
        // A date alone counts as midnight on the local clock. Taken as UTC it would show 03:00 in
        // Istanbul.
        QTest::newRow("Istanbul, a date alone")
            << istanbul << QStringLiteral("2025-03-05") << QStringLiteral("5 Mar 2025, 00:00")
            << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
        // 14:30 at +03:00 is 11:30 UTC, and Berlin is one hour ahead of UTC in early March, which
        // gives 12:30.
        QTest::newRow("Berlin, +03:00") << QByteArray("Europe/Berlin") << QStringLiteral("2025-03-05T14:30:00+03:00")
                                        << QStringLiteral("5 Mar 2025, 12:30")
                                        << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
        // The shift can also go back over midnight: 01:00 at +03:00 is 22:00 UTC on the day
        // before, a Tuesday.
        QTest::newRow("UTC, +03:00 after midnight")
            << QByteArray("UTC") << QStringLiteral("2025-03-05T01:00:00+03:00") << QStringLiteral("4 Mar 2025, 22:00")
            << QStringLiteral("4 Mart 2025, Salı") << QStringLiteral("04.03.2025");
        // The offset is also accepted without a colon. New York is still on winter time on this
        // day, so the hour does not change.
        QTest::newRow("New York, -0500") << QByteArray("America/New_York") << QStringLiteral("2025-03-05T09:00:00-0500")
                                         << QStringLiteral("5 Mar 2025, 09:00")
                                         << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
        // The same text without an offset shows 14:30 in New York as it does in Istanbul, and
        // seconds may be left out.
        QTest::newRow("New York, no offset") << QByteArray("America/New_York") << QStringLiteral("2025-03-05T14:30")
                                             << QStringLiteral("5 Mar 2025, 14:30")
                                             << QStringLiteral("5 Mart 2025, Çarşamba") << QStringLiteral("05.03.2025");
    }
    void serverTimesOnLocalClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, wire);
        QFETCH(QString, tarihSaatText);
        QFETCH(QString, uzunTarihText);
        QFETCH(QString, csvText);
        // The zone must be set before the text is read, since reading turns it into local time.
        // The named object keeps it in force to the end of the test; a temporary would be
        // destroyed at once.
        const test::ScopedLocalZone pc(zone);
        const std::optional<QDateTime> read = json::parseDateTime(wire);
        QVERIFY(read.has_value());
        QCOMPARE(tarihSaat(read), tarihSaatText);
        // tarih must equal the part of the longer text before the first comma, so "5 Mar 2025,
        // 14:30" is cut to "5 Mar 2025".
        QCOMPARE(tarih(read), tarihSaatText.section(QStringLiteral(", "), 0, 0));
        QCOMPARE(uzunTarih(*read), uzunTarihText);
        // The exported date must fall on the same local day as the one on screen.
        QCOMPARE(csvDate(read), csvText);
        // The same instant held in UTC or at an offset (not read from the wire) shows the same.
        QCOMPARE(tarihSaat(read->toUTC()), tarihSaatText);
        // Five hours ahead of UTC is none of the zones in the table, so printing the stored fields
        // without converting would show a wrong hour: 16:30 in place of 14:30 for the first row.
        QCOMPARE(tarihSaat(read->toOffsetFromUtc(5 * 3600)), tarihSaatText);
    }

    // Greeting and days left follow the PC's clock too.
    void greetingAndDaysOnLocalClock()
    {
        const test::ScopedLocalZone pc("Europe/Istanbul");
        // 05:30 UTC is 08:30 in Istanbul: morning, not night.
        QCOMPARE(lumora::selam(QDateTime(QDate(2025, 3, 5), QTime(5, 30), Qt::UTC)), QStringLiteral("Günaydın"));
        // Due "2025-03-06T22:00:00Z" is 7 March in Istanbul; now is 5 March 10:00 there.
        const auto due = json::parseDateTime(QStringLiteral("2025-03-06T22:00:00Z"));
        QVERIFY(due.has_value());
        // The second value is local because no spec is given. 7 March minus 5 March is 2.
        QCOMPARE(lumora::kalanGun(*due, QDateTime(QDate(2025, 3, 5), QTime(10, 0))), qint64(2));
        // Taking the date straight from the UTC value would give 6 March and only one day left.
        QCOMPARE(lumora::kalanGun(due->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(10, 0))), qint64(2));
    }

    // A mobile number is recognised by its digits alone, whatever signs stand between them, and
    // then written in groups of 4, 3, 2 and 2. Input that does not fit comes back as typed.
    void telefon_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString formatted = QStringLiteral("0532 123 45 67");
        QTest::newRow("with country code and signs") << QStringLiteral("+90 (532) 123-4567") << formatted;
        QTest::newRow("ten bare digits") << QStringLiteral("5321234567") << formatted;
        QTest::newRow("leading 0") << QStringLiteral("05321234567") << formatted;
        // The leading 90 is dropped and a 0 put in front: 905321234567 becomes 05321234567 before
        // grouping.
        QTest::newRow("twelve digits with 90") << QStringLiteral("905321234567") << formatted;
        QTest::newRow("already formatted") << formatted << formatted;
        // After 90 there must be exactly ten digits. Here eleven are left, 05321234567, so the
        // text stays as it is.
        QTest::newRow("thirteen digits with 900") << QStringLiteral("9005321234567") << QStringLiteral("9005321234567");
        QTest::newRow("landline unchanged") << QStringLiteral("0212 555 12 34") << QStringLiteral("0212 555 12 34");
        QTest::newRow("partial unchanged") << QStringLiteral("532 12") << QStringLiteral("532 12");
        QTest::newRow("00 country code unchanged")
            << QStringLiteral("0090 532 123 45 67") << QStringLiteral("0090 532 123 45 67");
        QTest::newRow("foreign unchanged") << QStringLiteral("+44 20 7946 0958") << QStringLiteral("+44 20 7946 0958");
        // Eleven digits are accepted only with a leading 0. This one starts with 5, and cutting or
        // padding it would invent another number.
        QTest::newRow("eleven digits after 5") << QStringLiteral("53212345678") << QStringLiteral("53212345678");
        // An empty number is the one input that turns into a dash.
        QTest::newRow("empty") << QString() << QStringLiteral("—");
    }
    void telefon()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(lumora::telefon(input), expected);
    }

    // A comma decides how dots are read. With one comma it is the decimal sign and dots are
    // grouping, so 1.250,50 is 1250.5; without a comma a dot is the decimal point.
    void tutarCoz_data()
    {
        QTest::addColumn<QString>("input");
        // An absent value means the text is not an amount, so bad input cannot be mistaken for
        // zero.
        QTest::addColumn<std::optional<double>>("expected");
        using O = std::optional<double>;
        QTest::newRow("turkish with symbol") << QStringLiteral("1.250,50 ₺") << O(1250.5);
        QTest::newRow("plain integer") << QStringLiteral("1250") << O(1250);
        QTest::newRow("decimal comma") << QStringLiteral("12,5") << O(12.5);
        QTest::newRow("decimal point") << QStringLiteral("12.5") << O(12.5);
        // With no comma present the dot is not taken as grouping, so this is one and a quarter,
        // not 1250.
        QTest::newRow("lone dot is a decimal point") << QStringLiteral("1.250") << O(1.25);
        QTest::newRow("1.000 is one") << QStringLiteral("1.000") << O(1);
        QTest::newRow("1.000,00 is a thousand") << QStringLiteral("1.000,00") << O(1000);
        QTest::newRow("negative") << QStringLiteral("-75,25") << O(-75.25);
        // Blanks are dropped wherever they stand, even around the comma, which leaves 1250,5.
        QTest::newRow("blanks inside") << QStringLiteral(" 1 250 , 5 ") << O(1250.5);
        // The no-break space is a character of its own and has to be dropped like an ordinary
        // blank.
        QTest::newRow("no-break space") << QStringLiteral("1\u00A0250,50") << O(1250.5);
        QTest::newRow("symbol first") << QStringLiteral("₺12") << O(12);
        QTest::newRow("exponent") << QStringLiteral("1e3") << O(1000);
        QTest::newRow("trailing point") << QStringLiteral("5.") << O(5);
        QTest::newRow("leading point") << QStringLiteral(".5") << O(0.5);
        QTest::newRow("words") << QStringLiteral("abc") << O();
        QTest::newRow("blanks") << QStringLiteral("   ") << O();
        QTest::newRow("empty") << QString() << O();
        QTest::newRow("only symbol") << QStringLiteral("₺") << O();
        // A second comma leaves no clear decimal sign, so the text is refused rather than cut
        // short.
        QTest::newRow("two commas") << QStringLiteral("12,5,3") << O();
        QTest::newRow("lone comma") << QStringLiteral(",") << O();
        // The whole text must be a number; the leading 12 is not taken on its own.
        QTest::newRow("trailing letters") << QStringLiteral("12abc") << O();
        QTest::newRow("infinity word") << QStringLiteral("Infinity") << O();
        // The largest double is about 1.8e308, so this overflows and is refused instead of giving
        // infinity.
        QTest::newRow("out of range") << QStringLiteral("1e400") << O();
        QTest::newRow("hexadecimal") << QStringLiteral("0x10") << O();
    }
    void tutarCoz()
    {
        QFETCH(QString, input);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(lumora::tutarCoz(input), expected);
    }

    // The result is the first character of each of the first two words, in Turkish capitals. Later
    // words are ignored.
    void basHarfler_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << QStringLiteral("ali veli") << QStringLiteral("AV");
        QTest::newRow("dotted i") << QStringLiteral("ismail") << QStringLiteral("İ");
        QTest::newRow("single i") << QStringLiteral("i") << QStringLiteral("İ");
        QTest::newRow("three words") << QStringLiteral("Ali Can Er") << QStringLiteral("AC");
        // Blanks at the ends and repeated ones between words must not count as empty words.
        QTest::newRow("dotless i and blanks") << QStringLiteral("  ılgın   su  ") << QStringLiteral("IS");
        QTest::newRow("turkish letters") << QStringLiteral("şule çağrı") << QStringLiteral("ŞÇ");
        QTest::newRow("tab and newline") << QStringLiteral("ayşe\t\nöz") << QStringLiteral("AÖ");
        QTest::newRow("no-break space") << QStringLiteral("ali\u00A0veli") << QStringLiteral("AV");
        QTest::newRow("digit") << QStringLiteral("3D Terzi") << QStringLiteral("3T");
        // A name without any word gives the fixed letter L, so the result is not empty.
        QTest::newRow("empty") << QString() << QStringLiteral("L");
        QTest::newRow("blank") << QStringLiteral(" \t ") << QStringLiteral("L");
        // This character takes two UTF-16 units. Both must be kept together, since the first unit
        // alone is not a valid character.
        QTest::newRow("character outside the basic plane")
            << QStringLiteral("\U0001D400bc") << QStringLiteral("\U0001D400");
    }
    void basHarfler()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(lumora::basHarfler(name), expected);
    }

    // Each pair of rows sits on both sides of a limit. The greeting changes at 06:00, 12:00 and
    // 18:00, and the first minute already belongs to the new part of the day.
    void selam_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("00:00") << QTime(0, 0) << QStringLiteral("İyi geceler");
        QTest::newRow("05:59") << QTime(5, 59) << QStringLiteral("İyi geceler");
        QTest::newRow("06:00") << QTime(6, 0) << QStringLiteral("Günaydın");
        QTest::newRow("11:59") << QTime(11, 59) << QStringLiteral("Günaydın");
        QTest::newRow("12:00") << QTime(12, 0) << QStringLiteral("İyi günler");
        QTest::newRow("17:59") << QTime(17, 59) << QStringLiteral("İyi günler");
        QTest::newRow("18:00") << QTime(18, 0) << QStringLiteral("İyi akşamlar");
        QTest::newRow("23:59") << QTime(23, 59) << QStringLiteral("İyi akşamlar");
    }
    void selam()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(lumora::selam(QDateTime(QDate(2024, 3, 5), time)), expected);
    }

    // The result is the calendar day of the first value minus that of the second, with the time of
    // day left out.
    void kalanGun_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("second");
        QTest::addColumn<qint64>("expected");
        // Only 56 hours and one minute lie between these, which is two full days, but the calendar
        // dates are three apart.
        QTest::newRow("three days ahead") << at(2024, 6, 10, 8, 0) << at(2024, 6, 7, 23, 59) << qint64(3);
        QTest::newRow("three days overdue") << at(2024, 6, 7, 23, 59) << at(2024, 6, 10, 8, 0) << qint64(-3);
        QTest::newRow("same day") << at(2024, 6, 7, 0, 0) << at(2024, 6, 7, 23, 59) << qint64(0);
        // One minute of real time is enough for a day when midnight lies between.
        QTest::newRow("new year") << at(2025, 1, 1) << at(2024, 12, 31, 23, 59) << qint64(1);
        // 29 February lies between the two dates, so 28 February to 1 March is two days.
        QTest::newRow("leap year") << at(2024, 3, 1) << at(2024, 2, 28) << qint64(2);
        // On a PC in Berlin (the test runs there): 31 March 2024 has 23 hours, 27 October 25.
        QTest::newRow("spring forward") << at(2024, 4, 1, 0, 30) << at(2024, 3, 30, 23, 30) << qint64(2);
        // A single minute apart but on different dates, right after the day with 25 hours.
        QTest::newRow("fall back") << at(2024, 10, 28, 0, 0) << at(2024, 10, 27, 23, 59) << qint64(1);
        // A value held in UTC counts on the PC's calendar: 23:30 UTC is already the next day.
        QTest::newRow("held in UTC") << at(2024, 6, 9, 12, 0) << at(2024, 6, 7, 23, 30, Qt::UTC) << qint64(1);
    }
    void kalanGun()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, second);
        QFETCH(qint64, expected);
        // Berlin has clock changes, which the two rows above about spring and autumn need. The row
        // held in UTC relies on it too: 23:30 UTC is 01:30 on 8 June there, and 9 minus 8 is 1.
        const test::ScopedLocalZone pc("Europe/Berlin");
        QCOMPARE(lumora::kalanGun(first, second), expected);
    }

    // Only the first letter of a word is raised, with Turkish capitals; everything else that was
    // typed stays, including blanks and later capitals.
    void capitaliseWords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("dotted i") << QStringLiteral("ilkay") << QStringLiteral("İlkay");
        QTest::newRow("dotless ı") << QStringLiteral("ırmak ışık") << QStringLiteral("Irmak Işık");
        QTest::newRow("only word starts") << QStringLiteral("ayşe nur") << QStringLiteral("Ayşe Nur");
        QTest::newRow("capitals kept") << QStringLiteral("ALİ veli") << QStringLiteral("ALİ Veli");
        // Words are split at blanks only, so the part after the hyphen keeps its small letter.
        QTest::newRow("after a hyphen unchanged") << QStringLiteral("ayşe-nur") << QStringLiteral("Ayşe-nur");
        QTest::newRow("blanks kept") << QStringLiteral("  ali  can ") << QStringLiteral("  Ali  Can ");
        QTest::newRow("digits") << QStringLiteral("2 kat") << QStringLiteral("2 Kat");
    }
    void capitaliseWords()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(lumora::capitaliseWords(typed), expected);
    }

    // Plain text fits 160 characters in one message and 153 in each part of a longer one. A letter
    // such as ş lowers these limits to 70 and 67.
    void smsCounter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Both helpers return a text of exactly n characters; the second puts one ş in front,
        // which is enough to change the limits for the whole text.
        const auto plain = [](int n) { return QString(n, QLatin1Char('a')); };
        const auto turkish = [](int n) { return QStringLiteral("ş") + QString(n - 1, QLatin1Char('a')); };
        // Even an empty text is counted as one message.
        QTest::newRow("empty") << QString() << QStringLiteral("0 karakter · 1 SMS");
        QTest::newRow("one") << plain(1) << QStringLiteral("1 karakter · 1 SMS");
        QTest::newRow("160 plain") << plain(160) << QStringLiteral("160 karakter · 1 SMS");
        QTest::newRow("161 plain") << plain(161) << QStringLiteral("161 karakter · 2 SMS");
        // 306 is 2 times 153, the last length that fits two parts. One character more needs a
        // third.
        QTest::newRow("306 plain") << plain(306) << QStringLiteral("306 karakter · 2 SMS");
        QTest::newRow("307 plain") << plain(307) << QStringLiteral("307 karakter · 3 SMS");
        QTest::newRow("70 with ş") << turkish(70) << QStringLiteral("70 karakter · 1 SMS");
        QTest::newRow("71 with ş") << turkish(71) << QStringLiteral("71 karakter · 2 SMS");
        // 134 is 2 times 67, again the last length that fits two parts.
        QTest::newRow("134 with ş") << turkish(134) << QStringLiteral("134 karakter · 2 SMS");
        QTest::newRow("135 with ş") << turkish(135) << QStringLiteral("135 karakter · 3 SMS");
        QTest::newRow("capital İ is Turkish")
            << QStringLiteral("İ") + plain(70) << QStringLiteral("71 karakter · 2 SMS");
        QTest::newRow("dotless ı is Turkish")
            << QStringLiteral("ı") + plain(70) << QStringLiteral("71 karakter · 2 SMS");
        // These six letters belong to the basic SMS alphabet. With 154 more the text has 160
        // characters and still fits one message; under the lower limits it would need three.
        QTest::newRow("ç ö ü are not Turkish")
            << QStringLiteral("çöüÇÖÜ") + plain(154) << QStringLiteral("160 karakter · 1 SMS");
        // The count is in UTF-16 units, and this emoji is a surrogate pair.
        QTest::newRow("emoji counts two units") << QStringLiteral("\U0001F600") << QStringLiteral("2 karakter · 1 SMS");
    }
    void smsCounter()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(lumora::smsCounter(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "test_format.moc"
