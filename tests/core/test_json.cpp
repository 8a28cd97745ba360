/*
 * Pins how JSON values are read and written: scalars as text, typed fields with strict errors,
 * date and time strings, and raw bytes. Required readers throw ParseError on a missing field or a
 * wrong type, while optional ones accept a missing or null field but still throw on a wrong type.
 * Date reading is checked under a fixed local zone, because its result is in local time. The
 * writing test goes through writeUtc and back through parseDateTime to show that the instant
 * survives.
 */
#include "core/json/json.h"
#include "support/local_zone.h"

#include <QTest>
#include <QTimeZone>

using namespace lumora;

class TestJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        // Strings keep their outer blanks here, unlike in optionalText, which trims them.
        QTest::newRow("string unchanged") << QByteArray(R"(" a b ")") << QStringLiteral(" a b ");
        QTest::newRow("integer") << QByteArray("1024") << QStringLiteral("1024");
        QTest::newRow("fraction") << QByteArray("12.5") << QStringLiteral("12.5");
        QTest::newRow("negative") << QByteArray("-3") << QStringLiteral("-3");
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("true");
        QTest::newRow("false") << QByteArray("false") << QStringLiteral("false");
        // JSON null becomes the word "null", not an empty text.
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("null");
        QTest::newRow("turkish") << QByteArray(R"("Şule Işık")") << QStringLiteral("Şule Işık");
    }
    void textForm()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(json::textForm(Json::parse(input.toStdString())), expected);
    }

    void strictReaders()
    {
        // One object holds a value of each JSON type, so every reader can be tried on a field that
        // fits and on one that does not.
        const Json o = Json::parse(R"({"i": 7, "f": -7.9, "s": "7", "a": [1], "o": {}, "n": null})");
        QCOMPARE(json::requiredInt(o, "i"), 7);
        QCOMPARE(json::requiredInt(o, "f"), -7); // truncated toward zero
        QCOMPARE(json::requiredDouble(o, "i"), 7.0);
        // A number written as a string is not converted; the type itself must be right.
        QVERIFY_THROWS_EXCEPTION(ParseError, json::requiredInt(o, "s"));
        // The middle value is the largest unsigned 64-bit number. Cast to a signed type it would
        // become -1, so it has to be refused; the other two are the exact signed limits.
        const Json limits
            = Json::parse(R"({"max": 9223372036854775807, "over": 18446744073709551615, "min": -9223372036854775808})");
        QCOMPARE(json::requiredInt(limits, "max"), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(json::requiredInt(limits, "min"), std::numeric_limits<std::int64_t>::min());
        QVERIFY_THROWS_EXCEPTION(ParseError, json::requiredInt(limits, "over")); // never wraps to negative
        QVERIFY_THROWS_EXCEPTION(ParseError, json::requiredInt(o, "missing"));
        QVERIFY_THROWS_EXCEPTION(ParseError, json::requiredDouble(o, "s"));
        QVERIFY(!json::optInt(o, "n").has_value());
        QVERIFY(!json::optInt(o, "missing").has_value());
        // Optional covers absence only. A field that is there with the wrong type is still an
        // error.
        QVERIFY_THROWS_EXCEPTION(ParseError, json::optInt(o, "s"));
        QCOMPARE(json::arrayOr(o, "a").size(), 1u);
        // Null counts as a missing list and gives an empty one, but an object in its place throws,
        // as the next check shows.
        QVERIFY(json::arrayOr(o, "n").empty());
        QVERIFY_THROWS_EXCEPTION(ParseError, json::arrayOr(o, "o"));
        QVERIFY_THROWS_EXCEPTION(ParseError, json::objectOr(o, "a"));
        QCOMPARE(json::text(o, "n", QStringLiteral("x")), QStringLiteral("x"));
        // The text is trimmed first, and if nothing is left the field counts as absent.
        QVERIFY(!json::optionalText(Json::parse(R"({"t": "   "})"), "t").has_value());
        QCOMPARE(*json::optionalText(Json::parse(R"({"t": " a "})"), "t"), QStringLiteral("a"));
    }

    void parseDateTime_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        // Tells whether the text carries its own zone, which decides how the result is checked
        // below.
        QTest::addColumn<bool>("zoned");
        QTest::addColumn<QDateTime>("expected");
        const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
        };
        // Qt Test turns a plain literal streamed into a row into a QString, so it fits the input
        // column.
        QTest::newRow("date only") << "2024-03-05" << true << false << local(2024, 3, 5);
        QTest::newRow("compact date") << "20240305" << true << false << local(2024, 3, 5);
        QTest::newRow("T and minutes") << "2024-03-05T09:07" << true << false << local(2024, 3, 5, 9, 7);
        // QTime holds milliseconds, so the digits after .123 are lost.
        QTest::newRow("space and fraction")
            << "2024-03-05 09:07:30.123456" << true << false << local(2024, 3, 5, 9, 7, 30, 123);
        QTest::newRow("Z") << "2024-03-05T09:07:00Z" << true << true << utc(2024, 3, 5, 9, 7);
        QTest::newRow("offset with colon") << "2024-03-05T12:07:00+03:00" << true << true << utc(2024, 3, 5, 9, 7);
        QTest::newRow("offset without colon") << "2024-03-05T06:07:00-0300" << true << true << utc(2024, 3, 5, 9, 7);
        // 01:00 minus three hours is 22:00 UTC on the day before.
        QTest::newRow("offset crosses midnight")
            << "2024-03-05T01:00:00+03:00" << true << true << utc(2024, 3, 4, 22, 0);
        QTest::newRow("empty") << "" << false << false << QDateTime();
        QTest::newRow("words") << "yarın" << false << false << QDateTime();
        QTest::newRow("month 13") << "2024-13-05" << false << false << QDateTime();
        QTest::newRow("30 February") << "2024-02-30" << false << false << QDateTime();
        QTest::newRow("hour 25") << "2024-03-05T25:00" << false << false << QDateTime();
        // The pattern must cover the whole text; a valid start is not enough.
        QTest::newRow("trailing junk") << "2024-03-05T09:07:00Zabc" << false << false << QDateTime();
        QTest::newRow("T without time") << "2024-03-05T" << false << false << QDateTime();
        QTest::newRow("single-digit month") << "2024-3-5" << false << false << QDateTime();
        // The date and time are valid here, so the offset has to be checked for its range too.
        QTest::newRow("offset hour 25") << "2024-03-05T09:07:00+25:00" << false << false << QDateTime();
        QTest::newRow("minute 60") << "2024-03-05T09:60" << false << false << QDateTime();
        // Qt's calendar has no year 0.
        QTest::newRow("year 0") << "0000-01-01" << false << false << QDateTime();
        QTest::newRow("compact, month 99") << "20249901" << false << false << QDateTime();
        QTest::newRow("only a time") << "09:07:00" << false << false << QDateTime();
        QTest::newRow("long fraction") << "2024-03-05T09:07:00.123456789Z" << true << true
                                       << utc(2024, 3, 5, 9, 7, 0, 123);
    }
    void parseDateTime()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(bool, zoned);
        QFETCH(QDateTime, expected);
        // A PC in Istanbul: a zoned value comes back as that instant on the local clock, an
        // unzoned one with its fields as written.
        const test::ScopedLocalZone pc("Europe/Istanbul");
        const auto parsed = json::parseDateTime(input);
        QCOMPARE(parsed.has_value(), valid);
        // Invalid rows end here, before the absent value would be dereferenced.
        if (!valid)
            return;
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        // QDateTime compares instants, so a local value equals the expected one in UTC. That is
        // why the spec above and the clock fields below are checked separately.
        QCOMPARE(*parsed, expected);
        // Istanbul is three hours ahead of UTC. The remainder handles midnight: 22 plus 3 is 25,
        // which gives hour 1.
        if (zoned)
            QCOMPARE(parsed->time().hour(), (expected.time().hour() + 3) % 24);
        else
            QCOMPARE(parsed->time(), expected.time());
    }

    void writeUtc()
    {
        // 12:07 at three hours ahead is 09:07 UTC. The 20 milliseconds must be padded to .020,
        // since .20 would mean 200.
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 7, 1, 20), QTimeZone(3 * 3600));
        QCOMPARE(json::writeUtc(t), QStringLiteral("2024-03-05T09:07:01.020Z"));
        // The value read back is in local time and t has a fixed offset, yet they are equal as
        // instants.
        QCOMPARE(json::parseDateTime(json::writeUtc(t)), t);
    }

    void parseRejectsBadBytes()
    {
        // The byte FF cannot occur in UTF-8. json::parse reports this by an absent value, not by
        // throwing.
        QVERIFY(!json::parse("{\"a\": \"\xff\"}").has_value());
        QVERIFY(!json::parse("<html>").has_value());
        // Empty input is an error too, not null or an empty object.
        QVERIFY(!json::parse("").has_value());
        QVERIFY(json::parse("[1,2]")->is_array());
        // 5 and 5.0 stay apart
        QCOMPARE(json::dump(*json::parse(R"({"a":5,"b":5.0})")), QByteArray(R"({"a":5,"b":5.0})"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
