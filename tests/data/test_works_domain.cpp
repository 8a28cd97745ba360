/*
 * Checks both directions of the works feature's traffic: answers parsed from JSON into domain
 * records, and the request bodies, query strings and list paths built from them. Most tests come
 * in pairs, where a slot ending in _data fills a table and Qt Test then runs the slot of the same
 * name once per row, with QFETCH reading the columns back by name. The parsing tests separate two
 * outcomes: values that fall back to a default, and values of a wrong kind that must fail the
 * answer with ParseError. The tests share no state, so they do not depend on the order they run
 * in.
 */
#include "core/network/query.h"
#include "features/works/data/works_repository.h"
#include "features/works/domain/work.h"
#include "support/record_parsers.h"

#include <QTest>

using namespace lumora;

namespace {

// For JSON literals written inside a test body. Table rows carry their JSON as QByteArray instead
// and are parsed in the test slot, so each row can be shown and run on its own.
Json J(const char *text)
{
    return Json::parse(text);
}

// Builds expected values in the machine's own time zone. Dates without a zone, such as
// "2025-03-10", are expected to mean local midnight, so the comparisons do not depend on where the
// test runs.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

// Qt Test finds the private slots through the meta-object and links a table to its test by name
// alone, so renaming a test means renaming its _data slot too.
class TestWorksDomain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Codes are accepted as integers or as the same digits in text. Everything else in the table
    // becomes inProgress rather than an error, so one odd status does not lose the whole record.
    void statusFromCode_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<int>("expected");
        QTest::newRow("integer 1") << QByteArray(R"({"status": 1})") << int(WorkStatus::ready);
        QTest::newRow("text 1") << QByteArray(R"({"status": "1"})") << int(WorkStatus::ready);
        QTest::newRow("integer 3") << QByteArray(R"({"status": 3})") << int(WorkStatus::cancelled);
        QTest::newRow("text 2") << QByteArray(R"({"status": "2"})") << int(WorkStatus::delivered);
        QTest::newRow("word ready") << QByteArray(R"({"status": "ready"})") << int(WorkStatus::inProgress);
        QTest::newRow("unknown code 7") << QByteArray(R"({"status": 7})") << int(WorkStatus::inProgress);
        QTest::newRow("negative") << QByteArray(R"({"status": -1})") << int(WorkStatus::inProgress);
        QTest::newRow("null") << QByteArray(R"({"status": null})") << int(WorkStatus::inProgress);
        QTest::newRow("absent") << QByteArray(R"({})") << int(WorkStatus::inProgress);
        // The JSON parser keeps 1.0 as a floating-point value, so the kind differs from integer 1
        // although the two are numerically equal.
        QTest::newRow("float 1.0 is no integer") << QByteArray(R"({"status": 1.0})") << int(WorkStatus::inProgress);
        QTest::newRow("true") << QByteArray(R"({"status": true})") << int(WorkStatus::inProgress);
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. It has to
        // end in the fallback, not in a failure.
        QTest::newRow("above the signed range")
            << QByteArray(R"({"status": 18446744073709551615})") << int(WorkStatus::inProgress);
    }
    void statusFromCode()
    {
        QFETCH(QByteArray, object);
        QFETCH(int, expected);
        const Json o = Json::parse(object.toStdString());
        // The object is const, so indexing cannot create a missing member and contains has to be
        // asked first. An absent status is handed on as JSON null, which makes the "absent" and
        // "null" rows feed fromCode the same input.
        const Json status = o.contains("status") ? o["status"] : Json();
        QCOMPARE(int(WorkStatus::fromCode(status)), expected);
        // the list row reads the same member the same way
        QCOMPARE(int(WorkListItem::fromJson(Json{{"id", 1}, {"status", status}}).status), expected);
    }

    // Pins words and codes that other tests here rely on too: "eksik" is both the status value in
    // listPath and a key in the counts object, so changing it affects requests and answers alike.
    void vocabulary()
    {
        QCOMPARE(WorkStatus(WorkStatus::ready).code(), 1);
        QCOMPARE(WorkStatus(WorkStatus::ready).label(), QStringLiteral("Hazır"));
        QCOMPARE(WorkStatus(WorkStatus::cancelled).tone(), LmTone::muted);
        QCOMPARE(WorkFilter(WorkFilter::unpaid).api(), QStringLiteral("eksik"));
        QCOMPARE(WorkFilter(WorkFilter::all).countKey(), QStringLiteral("all"));
        QCOMPARE(WorkFilter(WorkFilter::unpaid).label(), QStringLiteral("Ödeme eksik"));
        QCOMPARE(PaymentMethod(PaymentMethod::transfer).label(), QStringLiteral("Havale / EFT"));
    }

    // The match is exact. Another letter case, a leading blank or a value that is not text gives
    // cash, without an error.
    void paymentMethodFromApi_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("kart") << QByteArray(R"("kart")") << int(PaymentMethod::card);
        QTest::newRow("havale") << QByteArray(R"("havale")") << int(PaymentMethod::transfer);
        QTest::newRow("nakit") << QByteArray(R"("nakit")") << int(PaymentMethod::cash);
        QTest::newRow("KART capitals") << QByteArray(R"("KART")") << int(PaymentMethod::cash);
        QTest::newRow("padded") << QByteArray(R"(" kart")") << int(PaymentMethod::cash);
        QTest::newRow("number") << QByteArray("1") << int(PaymentMethod::cash);
        QTest::newRow("null") << QByteArray("null") << int(PaymentMethod::cash);
    }
    void paymentMethodFromApi()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        QCOMPARE(int(PaymentMethod::fromApi(Json::parse(value.toStdString()))), expected);
    }

    void pageCounts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Each list is indexed by the numeric value of the filter, so its order must follow the
        // enum and not the order of keys in the JSON.
        QTest::addColumn<QList<qint64>>("counts"); // all, inProgress, ready, delivered, unpaid
        QTest::newRow("no counts") << QByteArray(R"({"items": []})") << QList<qint64>{0, 0, 0, 0, 0};
        // The keys are "all", the status codes as text, and "eksik" for unpaid. Here "0" supplies
        // the 5 for in progress, while the missing "1" and "2" read as 0.
        QTest::newRow("partial") << QByteArray(R"({"counts": {"all": 12, "0": 5, "eksik": 2}})")
                                 << QList<qint64>{12, 5, 0, 0, 2};
        // 3.9 is cut to 3 and not rounded, null counts as 0, and the unknown key "hazir" is
        // ignored instead of being added to ready.
        QTest::newRow("null value, extra key, fraction")
            << QByteArray(R"({"counts": {"all": 3.9, "1": null, "2": 1, "hazir": 9}})") << QList<qint64>{3, 0, 0, 1, 0};
        QTest::newRow("counts null") << QByteArray(R"({"counts": null})") << QList<qint64>{0, 0, 0, 0, 0};
    }
    void pageCounts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<qint64>, counts);
        const WorksPage page = WorksPage::fromJson(Json::parse(answer.toStdString()));
        // Walks the whole filter vocabulary, so a new filter value also needs an entry in each
        // row's list; otherwise at() would be asked for an index past the end.
        for (WorkFilter f : WorkFilter::values())
            QCOMPARE(page.count(f), counts.at(int(f.value())));
    }

    void pageDefaults()
    {
        // An answer without paging members describes an empty first page: total 0, page 1, page
        // size 50.
        const WorksPage page = WorksPage::fromJson(J(R"({"items": []})"));
        QCOMPARE(page.items.size(), 0);
        QCOMPARE(page.total, 0);
        QCOMPARE(page.page, 1);
        QCOMPARE(page.pageSize, 50);

        // Mixes kinds on purpose. The id 7.8 is cut to 7, the numeric receipt number 1024 turns
        // into text, and "status" arrives as text. The second row holds just an id, which is
        // enough for a list item.
        const WorksPage full = WorksPage::fromJson(J(R"({"items": [
            {"id": 7.8, "receipt_no": 1024, "customer_name": "Ayşe", "status": "1", "created_at": null,
             "due_date": "2025-03-10", "total": 100, "paid": null, "summary": "Paça ×2"},
            {"id": 8}], "total": 51, "page": 2, "page_size": 25})"));
        QCOMPARE(full.items.size(), 2);
        const WorkListItem &w = full.items.first();
        QCOMPARE(w.id, 7);
        QCOMPARE(w.receiptNo, QStringLiteral("1024"));
        QCOMPARE(w.customerName, QStringLiteral("Ayşe"));
        QCOMPARE(w.customerPhone, QString());
        QCOMPARE(w.summary, QStringLiteral("Paça ×2"));
        QCOMPARE(w.status, WorkStatus::ready);
        // The creation time is not optional in the record, so null is replaced by the fixed date
        // 2000-01-01, local midnight, and not by the current time.
        QCOMPARE(w.createdAt, local(2000, 1, 1));
        QCOMPARE(w.dueDate, std::optional<QDateTime>(local(2025, 3, 10)));
        QCOMPARE(w.total, std::optional<double>(100));
        // A null amount stays unset and does not become 0, so callers can tell "not given" from
        // "nothing paid".
        QVERIFY(!w.paid.has_value());
        QCOMPARE(full.items.at(1).id, 8);
        QCOMPARE(full.total, 51);
        QCOMPARE(full.page, 2);
        QCOMPARE(full.pageSize, 25);
    }

    void workDetail()
    {
        // One answer covers most of the lenient rules: a phone number sent as a number, a
        // fractional quantity, padded and blank texts, and dates that are missing, empty or
        // unreadable.
        const WorkDetail w = WorkDetail::fromJson(J(R"({
            "id": 5, "receipt_no": "2612-0001", "customer_id": null, "customer_name": "Ali", "customer_phone": 5321234567,
            "status": 2, "total": 250.5, "created_at": "2025-03-07T10:15:00Z",
            "items": [{"id": 1, "name": "Paça", "qty": 2.7, "price": 75, "note": "  kısa  "}, {"id": 2}],
            "shop": {"name": "  ", "address": " Kadıköy ", "phone": null, "hours": 9},
            "paid": 250.5, "payments": [{"id": 9, "amount": 100, "method": "kart", "created_at": "bad"}],
            "note": "   ", "due_date": "", "ready_at": "2025-03-08", "delivered_at": "yarın"})"));
        QCOMPARE(w.id, 5);
        QCOMPARE(w.customerPhone, QStringLiteral("5321234567"));
        QCOMPARE(w.status, WorkStatus::delivered);
        QCOMPARE(w.total, 250.5);
        // The Z suffix must be honoured as UTC. QDateTime equality compares moments, so reading
        // the text as local time would fail on a machine outside UTC.
        QCOMPARE(w.createdAt, QDateTime(QDate(2025, 3, 7), QTime(10, 15), Qt::UTC));
        QCOMPARE(w.items.size(), 2);
        QCOMPARE(w.items[0].name, QStringLiteral("Paça"));
        QCOMPARE(w.items[0].qty, 2);
        QCOMPARE(w.items[0].price, 75.0);
        QCOMPARE(w.items[0].note, std::optional<QString>(QStringLiteral("kısa")));
        // The quantity 2.7 was already cut to 2 while parsing, so the line amounts to 2 * 75 = 150
        // and not 202.5.
        QCOMPARE(w.items[0].lineAmount(), 150.0);
        QCOMPARE(w.items[1].name, QString());
        // A missing quantity means one piece, while a missing price means 0.
        QCOMPARE(w.items[1].qty, 1);
        QCOMPARE(w.items[1].price, 0.0);
        // A name of blanks counts as no name and gets the default. The optional shop texts are
        // trimmed as well, and a number such as 9 is kept as text.
        QCOMPARE(w.shop.name, QStringLiteral("Lumora"));
        QCOMPARE(w.shop.address, std::optional<QString>(QStringLiteral("Kadıköy")));
        QVERIFY(!w.shop.phone.has_value());
        QCOMPARE(w.shop.hours, std::optional<QString>(QStringLiteral("9")));
        QVERIFY(w.payments.has_value());
        QCOMPARE(w.payments->size(), 1);
        QCOMPARE(w.payments->at(0).id, 9);
        QCOMPARE(w.payments->at(0).method, PaymentMethod::card);
        // An unreadable date is treated differently by field: a required one takes the 2000-01-01
        // fallback, while an optional one, such as deliveredAt below, is left unset.
        QCOMPARE(w.payments->at(0).createdAt, local(2000, 1, 1));
        QVERIFY(!w.note.has_value());
        QVERIFY(!w.dueDate.has_value());
        QCOMPARE(w.readyAt, std::optional<QDateTime>(local(2025, 3, 8)));
        QVERIFY(!w.deliveredAt.has_value());
    }

    // Payments keep "not given" apart from "given but empty". A value that is not an array counts
    // as not given, unlike items, where an object fails the whole answer in the unreadable table.
    void workDetailOptionalMembers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("payments"); // -1: none
        QTest::addColumn<QString>("shopName");
        QTest::newRow("payments absent") << QByteArray(R"({"id": 1})") << -1 << QStringLiteral("Lumora");
        QTest::newRow("payments null") << QByteArray(R"({"id": 1, "payments": null})") << -1
                                       << QStringLiteral("Lumora");
        QTest::newRow("payments object") << QByteArray(R"({"id": 1, "payments": {}})") << -1
                                         << QStringLiteral("Lumora");
        QTest::newRow("payments text") << QByteArray(R"({"id": 1, "payments": "x"})") << -1 << QStringLiteral("Lumora");
        QTest::newRow("payments empty") << QByteArray(R"({"id": 1, "payments": []})") << 0 << QStringLiteral("Lumora");
        QTest::newRow("shop null") << QByteArray(R"({"id": 1, "shop": null})") << -1 << QStringLiteral("Lumora");
        QTest::newRow("shop named") << QByteArray(R"({"id": 1, "shop": {"name": " Terzi Can "}})") << -1
                                    << QStringLiteral("Terzi Can");
    }
    void workDetailOptionalMembers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, payments);
        QFETCH(QString, shopName);
        const WorkDetail w = WorkDetail::fromJson(Json::parse(answer.toStdString()));
        QCOMPARE(w.payments.has_value(), payments >= 0);
        // The list may be dereferenced only when the optional holds one; a row with -1 has nothing
        // to count.
        if (payments >= 0)
            QCOMPARE(w.payments->size(), payments);
        QCOMPARE(w.shop.name, shopName);
        // The rows carry no total, status or creation time, so these checks pin the defaults of a
        // nearly empty answer.
        QCOMPARE(w.total, 0.0);
        QCOMPARE(w.status, WorkStatus::inProgress);
        QCOMPARE(w.createdAt, local(2000, 1, 1));
    }

    // With no shop object at all, the name still gets its default and the other details stay
    // unset, so a caller has a name to show.
    void shopInfoWithoutObject()
    {
        const ShopInfo s = ShopInfo::fromJson(std::nullopt);
        QCOMPARE(s.name, QStringLiteral("Lumora"));
        QVERIFY(!s.address && !s.phone && !s.hours);
    }

    // The notice may be missing, but the work may not: the unreadable table expects ParseError
    // when it is absent or an array.
    void workUpdate()
    {
        const WorkUpdate u
            = WorkUpdate::fromJson(J(R"({"work": {"id": 3}, "notice": {"text": "Kaydedildi", "tone": "warn"}})"));
        QCOMPARE(u.work.id, 3);
        QVERIFY(u.notice.has_value());
        QCOMPARE(u.notice->text, QStringLiteral("Kaydedildi"));
        QCOMPARE(u.notice->tone, LmTone::warn);
        QVERIFY(!WorkUpdate::fromJson(J(R"({"work": {"id": 3}})")).notice.has_value());
    }

    // Wrong kinds fail the whole answer with ParseError, never anything else.
    void unreadable_data()
    {
        // The first column is a key into test::recordParsers(), so its text has to match a key
        // there exactly.
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QByteArray>("answer");
        // Qt Test stores a bare literal as QString, which fits the parser column. The answer has
        // to be wrapped in QByteArray, because the type of each value must match its column.
        QTest::newRow("list id missing") << "WorkListItem" << QByteArray(R"({"receipt_no": "1"})");
        QTest::newRow("list id text") << "WorkListItem" << QByteArray(R"({"id": "5"})");
        // Conversion goes one way. Numbers are accepted where text is expected, as with
        // receipt_no, but text is refused where a number is expected, even when it holds digits.
        QTest::newRow("list total text") << "WorkListItem" << QByteArray(R"({"id": 5, "total": "100"})");
        QTest::newRow("list paid bool") << "WorkListItem" << QByteArray(R"({"id": 5, "paid": true})");
        QTest::newRow("page items object") << "WorksPage" << QByteArray(R"({"items": {}})");
        QTest::newRow("page element not object") << "WorksPage" << QByteArray(R"({"items": [1]})");
        // A single bad element fails the page; it is not skipped, so a list is never silently
        // shorter than what was sent.
        QTest::newRow("page element bad id") << "WorksPage" << QByteArray(R"({"items": [{"id": null}]})");
        QTest::newRow("page total text") << "WorksPage" << QByteArray(R"({"total": "3"})");
        QTest::newRow("page counts array") << "WorksPage" << QByteArray(R"({"counts": []})");
        QTest::newRow("page count text") << "WorksPage" << QByteArray(R"({"counts": {"all": "3"}})");
        QTest::newRow("detail customer_id text") << "WorkDetail" << QByteArray(R"({"id": 1, "customer_id": "4"})");
        QTest::newRow("detail total text") << "WorkDetail" << QByteArray(R"({"id": 1, "total": "100"})");
        QTest::newRow("detail items object") << "WorkDetail" << QByteArray(R"({"id": 1, "items": {}})");
        QTest::newRow("detail item without id") << "WorkDetail" << QByteArray(R"({"id": 1, "items": [{"name": "x"}]})");
        QTest::newRow("detail item qty text")
            << "WorkDetail" << QByteArray(R"({"id": 1, "items": [{"id": 2, "qty": "2"}]})");
        QTest::newRow("detail payment without id")
            << "WorkDetail" << QByteArray(R"({"id": 1, "payments": [{"amount": 5}]})");
        QTest::newRow("detail payment element") << "WorkDetail" << QByteArray(R"({"id": 1, "payments": ["x"]})");
        QTest::newRow("detail shop text") << "WorkDetail" << QByteArray(R"({"id": 1, "shop": "Lumora"})");
        QTest::newRow("detail not object") << "WorkDetail" << QByteArray(R"([1])");
        QTest::newRow("update without work") << "WorkUpdate" << QByteArray(R"({"notice": null})");
        QTest::newRow("update work array") << "WorkUpdate" << QByteArray(R"({"work": []})");
        QTest::newRow("payment amount text") << "Payment" << QByteArray(R"({"id": 1, "amount": "5"})");
        // 1e300 is valid JSON but far outside the integer range, and converting such a double to
        // an integer is undefined in C++. The range has to be checked before the cast that turns
        // 7.8 into 7.
        QTest::newRow("huge id") << "WorkListItem" << QByteArray(R"({"id": 1e300})");
    }
    void unreadable()
    {
        QFETCH(QString, parser);
        QFETCH(QByteArray, answer);
        const auto &parse = test::recordParsers().at(parser.toStdString());
        // Json::parse runs inside the checked expression, so a row needs well-formed JSON for the
        // failure to come from the record parser.
        QVERIFY_THROWS_EXCEPTION(ParseError, parse(Json::parse(answer.toStdString())));
    }

    // Amounts are settled to whole kuruş. With 100 due and 99.996 paid, the open 0.004 rounds to 0
    // and the work is paid; with 99.99 paid, 0.01 stays open and it is partial.
    void remainingAndState_data()
    {
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::newRow("paid within tolerance") << QByteArray(R"({"id":1,"total":100,"paid":99.996})") << 0.0
                                               << QStringLiteral("Ödendi") << int(LmTone::ok);
        QTest::newRow("one kuruş open") << QByteArray(R"({"id":1,"total":100,"paid":99.99})") << 0.01
                                        << QStringLiteral("Kısmi ödeme") << int(LmTone::warn);
        // A total of zero or less is free, and that is decided before looking at what was paid.
        // Otherwise a free work with no payment would be shown as unpaid.
        QTest::newRow("free") << QByteArray(R"({"id":1,"total":0})") << 0.0 << QStringLiteral("Ücretsiz")
                              << int(LmTone::muted);
        QTest::newRow("nothing paid") << QByteArray(R"({"id":1,"total":100})") << 100.0 << QStringLiteral("Ödenmedi")
                                      << int(LmTone::err);
        // An overpayment leaves 0 open, not -20.
        QTest::newRow("overpaid") << QByteArray(R"({"id":1,"total":100,"paid":120})") << 0.0 << QStringLiteral("Ödendi")
                                  << int(LmTone::ok);
        QTest::newRow("tolerance edge 0.004 is paid")
            << QByteArray(R"({"id":1,"total":10,"paid":9.996})") << 0.0 << QStringLiteral("Ödendi") << int(LmTone::ok);
        // Half a kuruş is where the rounding turns: 10 - 9.995 leaves 0.005, which goes up to
        // 0.01, so the work is still partly open.
        QTest::newRow("0.005 open is partial") << QByteArray(R"({"id":1,"total":10,"paid":9.995})") << 0.01
                                               << QStringLiteral("Kısmi ödeme") << int(LmTone::warn);
        QTest::newRow("rounded to kuruş") << QByteArray(R"({"id":1,"total":10.456,"paid":0})") << 10.46
                                          << QStringLiteral("Ödenmedi") << int(LmTone::err);
        QTest::newRow("negative total") << QByteArray(R"({"id":1,"total":-5})") << 0.0 << QStringLiteral("Ücretsiz")
                                        << int(LmTone::muted);
    }
    void remainingAndState()
    {
        QFETCH(QByteArray, work);
        QFETCH(double, remaining);
        QFETCH(QString, label);
        QFETCH(int, tone);
        const WorkDetail w = WorkDetail::fromJson(Json::parse(work.toStdString()));
        // QCOMPARE compares doubles with a relative tolerance, which shrinks to nothing at zero.
        // Rows expecting 0.0 therefore need an exact zero, not a small remainder.
        QCOMPARE(w.remaining(), remaining);
        // The state is worked out from the two amounts alone; the status of the work, which
        // remaining() does take into account, is not passed in.
        const PaymentState state = paymentState(w.total, w.paid);
        QCOMPARE(state.label, label);
        QCOMPARE(int(state.tone), tone);
    }

    // Whatever is left unpaid on a cancelled work is not owed.
    void cancelledOwesNothing_data()
    {
        // These are the raw codes as they stand in the JSON. All rows share 800 due and 100 paid,
        // so 700 is open unless the status removes it.
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("remaining");
        QTest::newRow("in progress") << 0 << 700.0;
        QTest::newRow("ready") << 1 << 700.0;
        QTest::newRow("delivered") << 2 << 700.0;
        QTest::newRow("cancelled") << 3 << 0.0;
    }
    void cancelledOwesNothing()
    {
        QFETCH(int, status);
        QFETCH(double, remaining);
        Json o = Json::parse(R"({"id":1,"total":800,"paid":100})");
        // Assigning through a non-const object adds the member, so the same base answer serves
        // each status.
        o["status"] = status;
        QCOMPARE(WorkDetail::fromJson(o).remaining(), remaining);
    }

    // A missing total counts as free even though 5 was paid, and a missing payment counts as
    // nothing paid.
    void paymentStateWithoutTotal()
    {
        QCOMPARE(paymentState(std::nullopt, 5.0).label, QStringLiteral("Ücretsiz"));
        QCOMPARE(paymentState(50.0, std::nullopt).label, QStringLiteral("Ödenmedi"));
    }

    // The expected bytes are compared as a whole, so the order of members and the form of numbers
    // matter too: a price of 75 must be written as 75.0. The variant number selects a case in the
    // test's switch, where the record is filled in.
    void newWorkJson_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("registered customer, advance by card")
            << 0
            << QByteArray(
                   R"({"customer_id":42,"items":[{"name":"Paça","qty":2,"price":75.0},{"name":"Fermuar","qty":1,"price":12.5}],"due_date":"2025-03-07","note":"acil","advance":50.0,"method":"kart"})");
        // An advance of 0 drops both "advance" and "method", though card was chosen. The empty
        // phone is still sent, while the unset due date and note are left out.
        QTest::newRow("new customer, no advance whatever the method")
            << 1
            << QByteArray(
                   R"({"new_customer":{"name":"Şule","phone":""},"items":[{"name":"Etek","qty":1,"price":0.0}]})");
        // Year 999 is written without a leading zero, but month and day take two digits. An empty
        // item list is still sent as an array.
        QTest::newRow("early year padded month and day")
            << 2 << QByteArray(R"({"customer_id":1,"items":[],"due_date":"999-01-02","advance":0.5,"method":"nakit"})");
    }
    void newWorkJson()
    {
        QFETCH(int, variant);
        QFETCH(QByteArray, expected);
        NewWork w;
        switch (variant) {
        case 0:
            // A customer id takes precedence: the name and phone set below must not appear in the
            // JSON.
            w.customerId = 42;
            w.name = QStringLiteral("ignored");
            w.phone = QStringLiteral("0532");
            w.items = {{QStringLiteral("Paça"), 2, 75}, {QStringLiteral("Fermuar"), 1, 12.5}};
            w.dueDate = QDate(2025, 3, 7);
            w.note = QStringLiteral("acil");
            w.advance = 50;
            w.method = PaymentMethod::card;
            break;
        case 1:
            w.name = QStringLiteral("Şule");
            w.items = {{QStringLiteral("Etek"), 1, 0}};
            w.advance = 0;
            w.method = PaymentMethod::card;
            break;
        case 2:
            w.customerId = 1;
            w.dueDate = QDate(999, 1, 2);
            // The method is left untouched here, so the expected "nakit" also pins cash as its
            // default.
            w.advance = 0.5;
            break;
        }
        QCOMPARE(json::dump(w.toJson()), expected);
    }

    // Encoding works on UTF-8 bytes with upper-case hex. A space becomes a plus sign, so a real
    // plus must be written as %2B to stay distinguishable.
    void queryEncoding_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unreserved kept") << "aZ09-._~"
                                         << "aZ09-._~";
        QTest::newRow("space is plus") << "kumaş k"
                                       << "kuma%C5%9F+k";
        QTest::newRow("reserved encoded") << "a+b&c=d#e?f/g%"
                                          << "a%2Bb%26c%3Dd%23e%3Ff%2Fg%25";
        QTest::newRow("dotless i upper case hex") << "ı"
                                                  << "%C4%B1";
        // The scissors take three bytes in UTF-8 and the face four. QString stores the face as two
        // UTF-16 units, so encoding unit by unit would break it.
        QTest::newRow("emoji four bytes") << QString::fromUtf8("✂😀") << "%E2%9C%82%F0%9F%98%80";
        QTest::newRow("empty") << ""
                               << "";
    }
    void queryEncoding()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(encodeQueryComponent(input), expected);
    }

    // Parameters come in the order status, q, page, and those that say nothing are left out: the
    // "all" filter, a query that is blank after trimming, and a page of 1 or less.
    void listPath_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << int(WorkFilter::all) << 1 << "  "
                               << "works";
        QTest::newRow("ready page 3") << int(WorkFilter::ready) << 3 << "ali"
                                      << "works?status=1&q=ali&page=3";
        // Trimming has to happen before encoding, or the outer blanks would reach the query as
        // plus signs.
        QTest::newRow("unpaid page 2 trimmed") << int(WorkFilter::unpaid) << 2 << " kumaş "
                                               << "works?status=eksik&q=kuma%C5%9F&page=2";
        QTest::newRow("in progress only") << int(WorkFilter::inProgress) << 1 << ""
                                          << "works?status=0";
        QTest::newRow("query only") << int(WorkFilter::all) << 0 << "2612-0001"
                                    << "works?q=2612-0001";
        QTest::newRow("page only") << int(WorkFilter::all) << 2 << ""
                                   << "works?page=2";
    }
    void listPath()
    {
        QFETCH(int, filter);
        QFETCH(int, page);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // The table holds the filter as a plain int, so it is cast back to the enum value before a
        // WorkFilter is built from it.
        QCOMPARE(RemoteWorksRepository::listPath(WorkFilter(WorkFilter::Value(filter)), page, query), expected);
    }

    void defaultDueDate_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QDateTime>("expected");
        // Must stay equal to the moment in the test slot below, since the fallback rows are
        // computed from this one. Three days later keeps the time of day: 2025-03-04 at 12:30.
        const QDateTime now = local(2025, 3, 1, 12, 30);
        QTest::newRow("date alone") << QByteArray(R"({"due_date": "2025-03-10"})") << local(2025, 3, 10);
        QTest::newRow("empty result") << QByteArray("{}") << now.addDays(3);
        QTest::newRow("null") << QByteArray(R"({"due_date": null})") << now.addDays(3);
        QTest::newRow("unreadable") << QByteArray(R"({"due_date": "soon"})") << now.addDays(3);
        // A number is no date, and it does not raise ParseError here: a suggested due date can
        // always fall back.
        QTest::newRow("number") << QByteArray(R"({"due_date": 5})") << now.addDays(3);
    }
    void defaultDueDate()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QDateTime, expected);
        const QDateTime now = local(2025, 3, 1, 12, 30);
        // The current time is passed in as an argument, so the result does not depend on the
        // clock.
        QCOMPARE(RemoteWorksRepository::dueDateOf(Json::parse(answer.toStdString()), now), expected);
    }
};

QTEST_GUILESS_MAIN(TestWorksDomain)
#include "test_works_domain.moc"
