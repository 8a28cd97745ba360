/*
 * Feeds small JSON answers to the record types and compares the fields, the derived values and the
 * JSON written back. Tolerance differs by record: the dashboard mostly replaces odd values with
 * defaults, while customers, users and SMS refuse many wrong kinds with ParseError and so lose the
 * whole answer. The tests for single records pin the defaults, and unreadable() at the end
 * collects the refusals by parser name. Changing a parser's tolerance therefore usually means
 * changing expectations in both places.
 */
#include "support/record_parsers.h"

#include "core/format/format.h"

#include <QTest>

using namespace lumora;

namespace {

Json J(const char *text)
{
    return Json::parse(text);
}

// Dates without a time are expected as local midnight, so the results hold in whatever time zone
// the test runs.
QDateTime local(int y, int mo, int d)
{
    return QDateTime(QDate(y, mo, d), QTime(0, 0), Qt::LocalTime);
}

} // namespace

class TestDataRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // --- customers ---

    void customerList()
    {
        // The flag needs a real JSON true: the text "true" leaves it off. A missing "items" is an
        // empty list, whereas a text in its place is refused in unreadable().
        const CustomerList empty = CustomerList::fromJson(J(R"({"consent_required": "true"})"));
        QVERIFY(empty.items.isEmpty());
        QVERIFY(!empty.consentRequired);
        QVERIFY(CustomerList::fromJson(J(R"({"consent_required": true})")).consentRequired);

        // The name comes as a number and is read as the text "42", and the missing count of open
        // works becomes 0. Such leniency does not reach the balance, where a text fails the row.
        const CustomerList list = CustomerList::fromJson(J(R"({"items": [
            {"id": 1, "name": 42, "phone": "05321234567", "work_count": 3, "balance": 12.5,
             "last_work_at": "2025-03-01", "all_work_count": 4, "paid_total": 100.25}]})"));
        QCOMPARE(list.items.size(), 1);
        const CustomerSummary &c = list.items.first();
        QCOMPARE(c.name, QStringLiteral("42"));
        QCOMPARE(c.workCount, 3);
        QCOMPARE(c.openWorks, 0);
        QCOMPARE(c.balance, 12.5);
        QCOMPARE(c.lastWorkAt, std::optional<QDateTime>(local(2025, 3, 1)));
        QCOMPARE(c.allWorkCount, 4);
        QCOMPARE(c.paidTotal, 100.25);
    }

    void customerDetail()
    {
        // Blank text becomes no email and the note loses its outer spaces. "SMS" in capitals
        // matches no consent method, so it ends as none, and the missing creation date falls back
        // to 1 January 2000.
        const CustomerDetail c = CustomerDetail::fromJson(J(R"({"id": 9, "name": "Ayşe", "phone": "0532",
            "email": "   ", "note": " not ", "consent_method": "SMS", "consent_at": "2025-01-02"})"));
        QVERIFY(!c.email.has_value());
        QCOMPARE(c.note, std::optional<QString>(QStringLiteral("not")));
        QCOMPARE(c.consentMethod, ConsentMethod::none);
        QCOMPARE(c.consentAt, std::optional<QDateTime>(local(2025, 1, 2)));
        QCOMPARE(c.createdAt, local(2000, 1, 1));
        QVERIFY(c.works.isEmpty());
        QCOMPARE(c.ref(), (CustomerRef{9, QStringLiteral("Ayşe"), QStringLiteral("0532")}));
        QCOMPARE(CustomerDetail::fromJson(J(R"({"id": 1, "consent_method": "sms"})")).consentMethod,
                 ConsentMethod::sms);
        // The wire word for written consent is "yazili"; customerInputJson() checks the same word
        // in the other direction.
        QCOMPARE(CustomerDetail::fromJson(J(R"({"id": 1, "consent_method": "yazili"})")).consentMethod,
                 ConsentMethod::written);
    }

    void customerDerived_data()
    {
        QTest::addColumn<QByteArray>("works");
        QTest::addColumn<double>("worksTotal");
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("active");
        // 100 - 99.997 leaves 0.003, which is treated as settled and gives a balance of 0. The
        // work with status 3 is left out of the total, the balance and the active list, so its 50
        // shows nowhere.
        QTest::newRow("dust below tolerance, cancelled left out")
            << QByteArray(R"([{"id":1,"total":100,"paid":99.997},{"id":2,"total":50,"paid":0,"status":3}])") << 100.0
            << 0.0 << 1;
        // The third work has no total and 10 paid, so it counts as -10: 60 + 50 - 10 gives 100.
        // Raising each work's balance to 0 before adding would give 110.
        QTest::newRow("open amounts add up")
            << QByteArray(R"([{"id":1,"total":100,"paid":40},{"id":2,"total":50},{"id":3,"paid":10,"status":2}])")
            << 150.0 << 100.0 << 3;
        // 100 - 130 is -30, and with the open 20 the sum is -10, shown as 0. The overpayment thus
        // covers the other work too; the floor applies to the sum, not to single works.
        QTest::newRow("overpayment gives 0")
            << QByteArray(R"([{"id":1,"total":100,"paid":130},{"id":2,"total":20}])") << 120.0 << 0.0 << 2;
        QTest::newRow("no works") << QByteArray("[]") << 0.0 << 0.0 << 0;
    }
    void customerDerived()
    {
        QFETCH(QByteArray, works);
        QFETCH(double, worksTotal);
        QFETCH(double, balance);
        QFETCH(int, active);
        Json o = J(R"({"id": 1})");
        // The works column is parsed on its own and put into an otherwise minimal customer, so a
        // row states nothing but what it is about.
        o["works"] = Json::parse(works.toStdString());
        const CustomerDetail c = CustomerDetail::fromJson(o);
        QCOMPARE(c.worksTotal(), worksTotal);
        QCOMPARE(c.balance(), balance);
        QCOMPARE(c.active().size(), active);
    }

    void customerInputJson_data()
    {
        QTest::addColumn<bool>("isNew");
        // Carried as int so that the enum needs no meta type registration for the data table; it
        // is turned back into the enum below.
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("expected");
        // The code goes along with SMS consent for a new customer. It is filled in for the other
        // rows as well, so its absence there is the work of toJson(). The spaces around the name
        // are sent as typed.
        QTest::newRow("new with sms code")
            << true << int(ConsentMethod::sms)
            << QByteArray(
                   R"({"name":" Ayşe ","phone":"0532 123","email":"","note":"","consent_method":"sms","code":"1234"})");
        QTest::newRow("new written has no code")
            << true << int(ConsentMethod::written)
            << QByteArray(R"({"name":" Ayşe ","phone":"0532 123","email":"","note":"","consent_method":"yazili"})");
        // A change leaves out the method as well as the code, although both are set on the input.
        QTest::newRow("change sends no consent")
            << false << int(ConsentMethod::sms)
            << QByteArray(R"({"name":" Ayşe ","phone":"0532 123","email":"","note":""})");
    }
    void customerInputJson()
    {
        QFETCH(bool, isNew);
        QFETCH(int, method);
        QFETCH(QByteArray, expected);
        CustomerInput in;
        // Having an id is what makes the input a change instead of a new customer.
        if (!isNew)
            in.id = 5;
        in.name = QStringLiteral(" Ayşe ");
        in.phone = QStringLiteral("0532 123");
        in.consentMethod = ConsentMethod::Value(method);
        in.code = QStringLiteral("1234");
        // Compares the written bytes, so the order of the keys is part of what is checked.
        QCOMPARE(json::dump(in.toJson()), expected);
    }

    void deleteMessage_data()
    {
        QTest::addColumn<qint64>("works");
        QTest::addColumn<bool>("showMoney");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("expected");
        const QString tail
            = QStringLiteral(" kalıcı olarak silinecek. Ciro ve alacak rakamları değişir, geri alınamaz. Silinsin mi?");
        // Without works the short question is used, and the 1250 passed as paid does not appear
        // even though money may be shown.
        QTest::newRow("no works") << qint64(0) << true << 1250.0 << QStringLiteral("“Ali” silinsin mi?");
        // The amount is formatted with para() here too, so this row checks where the sum stands in
        // the sentence and not how money is written.
        QTest::newRow("money shown") << qint64(3) << true << 1250.0
                                     << QStringLiteral("“Ali” ile birlikte 3 iş ve ") + para(1250)
                + QStringLiteral(" tutarındaki ödeme kayıtları") + tail;
        QTest::newRow("money hidden") << qint64(3) << false << 1250.0
                                      << QStringLiteral("“Ali” ile birlikte 3 iş ve ödeme kayıtları") + tail;
        // Money may be shown, but a paid sum of 0 is left out, which gives the same wording as
        // hidden money.
        QTest::newRow("nothing paid") << qint64(1) << true << 0.0
                                      << QStringLiteral("“Ali” ile birlikte 1 iş ve ödeme kayıtları") + tail;
    }
    void deleteMessage()
    {
        QFETCH(qint64, works);
        QFETCH(bool, showMoney);
        QFETCH(double, paid);
        QFETCH(QString, expected);
        QCOMPARE(customerDeleteMessage(QStringLiteral("Ali"), works, showMoney, paid), expected);
    }

    // --- dashboard ---

    void dashboardLenientNumbers_data()
    {
        // The same JSON value is read through both helpers: "number" is the expected double and
        // "integer" the expected whole number. They can differ, as a value may be a good double
        // and still not fit a 64-bit integer.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("number");
        QTest::addColumn<qint64>("integer");
        QTest::newRow("number") << QByteArray("12.5") << 12.5 << qint64(12);
        QTest::newRow("text of digits") << QByteArray(R"("12.5")") << 12.5 << qint64(12);
        // Truncation goes toward zero, so -3.7 gives -3; rounding down would give -4.
        QTest::newRow("negative fraction truncates toward zero") << QByteArray("-3.7") << -3.7 << qint64(-3);
        QTest::newRow("word") << QByteArray(R"("abc")") << 0.0 << qint64(0);
        QTest::newRow("null") << QByteArray("null") << 0.0 << qint64(0);
        QTest::newRow("bool") << QByteArray("true") << 0.0 << qint64(0);
        QTest::newRow("array") << QByteArray("[1]") << 0.0 << qint64(0);
        // A text that would parse to infinity counts as unreadable and gives 0, so no infinite sum
        // gets into the totals.
        QTest::newRow("infinite text") << QByteArray(R"("inf")") << 0.0 << qint64(0);
        // Finite as a double but far outside the integer range: the integer becomes 0 and is not
        // clamped to the largest value.
        QTest::newRow("huge") << QByteArray("1e300") << 1e300 << qint64(0);
        // This is the largest unsigned 64-bit value, so the integer reader must check the range
        // before converting; a plain cast to signed would give -1 instead of 0.
        QTest::newRow("above the signed range")
            << QByteArray("18446744073709551615") << 18446744073709551615.0 << qint64(0);
        // The largest signed value has to come through exactly. As a double it rounds up to
        // 9223372036854775808, which no longer fits, so the integer must not be read by way of a
        // double.
        QTest::newRow("largest signed") << QByteArray("9223372036854775807") << 9223372036854775807.0
                                        << qint64(9223372036854775807);
    }
    void dashboardLenientNumbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, number);
        QFETCH(qint64, integer);
        const Json v = Json::parse(value.toStdString());
        QCOMPARE(dashboardjson::number(&v), number);
        QCOMPARE(dashboardjson::integer(&v), integer);
        // A null pointer gives 0 like an unreadable value does.
        QCOMPARE(dashboardjson::number(nullptr), 0.0);
    }

    void dashboardSummary()
    {
        // An empty object is a valid answer: the counts are 0, the lists are empty and the money
        // is absent rather than zero.
        const DashboardSummary none = DashboardSummary::fromJson(J("{}"));
        QCOMPARE(none.inProgress + none.ready + none.dueToday + none.overdue, 0);
        QVERIFY(!none.money.has_value());
        QVERIFY(none.readyWorks.isEmpty());

        // A mix of usable and odd values in one answer. The counts "4" and 2.9 become 4 and 2, and
        // null becomes 0. A text among the ready works is skipped, and an object where the
        // upcoming list should be gives an empty list, without failing the rest.
        const DashboardSummary s = DashboardSummary::fromJson(J(R"({
            "counts": {"in_progress": "4", "ready": 2, "due_today": 2.9, "overdue": null},
            "money": {"month_collected": 1124, "last_month_same_period": "1000", "receivable_total": 350.5,
                      "receivable_count": 3,
                      "chart": [{"month": "2024-04", "total": "10", "count": 1}, {"month": "2024-13", "total": 5},
                                {"month": null}, 7, {"month": "2025-03", "total": 0, "count": "2"}]},
            "ready_works": [{"id": "12", "receipt_no": 2612, "customer_name": "Ali", "total": "100", "paid": 40,
                             "ready_at": "2025-03-01", "due_date": 20250301}, "x"],
            "upcoming_works": {"id": 1}})"));
        QCOMPARE(s.inProgress, 4);
        QCOMPARE(s.ready, 2);
        QCOMPARE(s.dueToday, 2);
        QCOMPARE(s.overdue, 0);
        QVERIFY(s.money.has_value());
        QCOMPARE(s.money->lastMonthSamePeriod, 1000.0);
        QCOMPARE(s.money->receivableCount, 3);
        // Two of the five chart entries remain: month 13, the null month and the bare 7 are
        // dropped. The index 1 used below is therefore the entry that was last in the answer.
        QCOMPARE(s.money->chart.size(), 2);
        QCOMPARE(s.money->chart[0].month, 4);
        QCOMPARE(s.money->chart[0].total, 10.0);
        QCOMPARE(s.money->chart[1].month, 3);
        QCOMPARE(s.money->chart[1].count, 2);
        // (1124 - 1000) / 1000 is 12.4 percent. The comparison allows 1e-9 because the division
        // need not give exactly 12.4 in binary.
        QVERIFY(qAbs(*s.money->change() - 12.4) < 1e-9);
        QCOMPARE(s.readyWorks.size(), 1);
        const WorkSummary &w = s.readyWorks.first();
        QCOMPARE(w.id, 12);
        // The receipt number came as the number 2612 and is kept as text.
        QCOMPARE(w.receiptNo, QStringLiteral("2612"));
        QCOMPARE(w.total, 100.0);
        QCOMPARE(w.readyAt, std::optional<QDateTime>(local(2025, 3, 1)));
        QVERIFY(!w.dueDate.has_value()); // only texts are dates
        QVERIFY(s.upcomingWorks.isEmpty());
    }

    void dashboardChange_data()
    {
        QTest::addColumn<double>("collected");
        QTest::addColumn<double>("last");
        // Tells whether a percentage exists at all; the change column of the rows with false is a
        // filler that is not compared.
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("change");
        QTest::newRow("rise") << 1124.0 << 1000.0 << true << 12.4;
        // A small fall keeps its sign and its fraction: (996 - 1000) / 1000 is -0.4 percent.
        QTest::newRow("fall") << 996.0 << 1000.0 << true << -0.4;
        // Without a positive sum for last month there is nothing to compare with, so zero and
        // negative bases give no value instead of a division by zero or a percentage with a turned
        // sign.
        QTest::newRow("no base") << 500.0 << 0.0 << false << 0.0;
        QTest::newRow("negative base") << 500.0 << -10.0 << false << 0.0;
    }
    void dashboardChange()
    {
        QFETCH(double, collected);
        QFETCH(double, last);
        QFETCH(bool, has);
        QFETCH(double, change);
        MoneySummary m;
        m.monthCollected = collected;
        m.lastMonthSamePeriod = last;
        // Stops the row on a mismatch, so the dereference below is reached with a value present.
        QCOMPARE(m.change().has_value(), has);
        if (has)
            QVERIFY(qAbs(*m.change() - change) < 1e-9);
    }

    void dashboardCountsMustBeObject()
    {
        // An exception to the dashboard's tolerance: counts of a wrong kind fail the answer, so
        // the page cannot show made-up zeros for them. Null is still taken as absent, and a wrong
        // kind of money merely means no money.
        QVERIFY_THROWS_EXCEPTION(ParseError, DashboardSummary::fromJson(J(R"({"counts": [1, 2]})")));
        QVERIFY_THROWS_EXCEPTION(ParseError, DashboardSummary::fromJson(J(R"({"counts": "4"})")));
        QCOMPARE(DashboardSummary::fromJson(J(R"({"counts": null, "money": "x"})")).money.has_value(), false);
    }

    // --- SMS ---

    void smsOverview()
    {
        const SmsOverview empty = SmsOverview::fromJson(J(R"({"simulated": "true"})"));
        QCOMPARE(empty.recipients, 0);
        QVERIFY(!empty.simulated);
        // The four logs cover the fallbacks: a blank name, a number as phone, a null type, unknown
        // status words and an unknown type. The fractional 12.9 recipients are cut to 12, while a
        // text there is refused in unreadable().
        const SmsOverview o = SmsOverview::fromJson(J(R"({"recipients": 12.9, "simulated": true, "logs": [
            {"created_at": "2025-03-01", "customer_name": "  ", "phone": 532, "type": "dogrulama", "message": "Kod 1234", "status": "gonderildi"},
            {"customer_name": " Ayşe ", "type": null, "message": "Merhaba", "status": "bilinmez"},
            {"type": "kampanya", "status": "HATA"},
            {"type": "hazir", "status": "hata"}]})"));
        QCOMPARE(o.recipients, 12);
        QVERIFY(o.simulated);
        QCOMPARE(o.logs.size(), 4);
        QVERIFY(!o.logs[0].customerName.has_value());
        QCOMPARE(o.logs[0].phone, QStringLiteral("532"));
        // The log's own message is "Kod 1234". For the verification type a fixed sentence is shown
        // instead, so the code does not appear on the screen.
        QCOMPARE(o.logs[0].displayMessage(), QStringLiteral("Doğrulama kodu gönderildi"));
        QCOMPARE(o.logs[0].typeLabel(), QStringLiteral("Doğrulama"));
        QCOMPARE(o.logs[0].status, SmsStatus::sent);
        // A name that is not blank keeps its spaces, unlike the customer's note, which is trimmed.
        QCOMPARE(o.logs[1].customerName, std::optional<QString>(QStringLiteral(" Ayşe ")));
        QCOMPARE(o.logs[1].type, QStringLiteral("bilgi"));
        QCOMPARE(o.logs[1].typeLabel(), QStringLiteral("Bilgi"));
        QCOMPARE(o.logs[1].displayMessage(), QStringLiteral("Merhaba"));
        // An unknown status word is read as simulated, so it is not reported as sent.
        QCOMPARE(o.logs[1].status, SmsStatus::simulated);
        QCOMPARE(o.logs[1].createdAt, local(2000, 1, 1));
        // A type without a known label is shown as it came.
        QCOMPARE(o.logs[2].typeLabel(), QStringLiteral("kampanya"));
        // Status words are matched with their case: "HATA" is unknown and falls back to simulated,
        // while "hata" in the next log is the error.
        QCOMPARE(o.logs[2].status, SmsStatus::simulated);
        QCOMPARE(o.logs[3].typeLabel(), QStringLiteral("İş hazır"));
        QCOMPARE(o.logs[3].status.label(), QStringLiteral("Hata"));
        QCOMPARE(o.logs[3].status.tone(), LmTone::err);
        QCOMPARE(smsTypeLabel(QStringLiteral("toplu")), QStringLiteral("Toplu SMS"));
    }

    // --- users ---

    void managedUser_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("label");
        // Inactive needs the number 0 or a JSON false. Anything else tried here, including a
        // missing status and the text "0", leaves the user active.
        QTest::newRow("status 0") << QByteArray(R"({"id":1,"status":0})") << false << false
                                  << QStringLiteral("Yetki verilmemiş");
        QTest::newRow("status false") << QByteArray(R"({"id":1,"status":false})") << false << false
                                      << QStringLiteral("Yetki verilmemiş");
        QTest::newRow("status 1") << QByteArray(R"({"id":1,"status":1})") << true << false
                                  << QStringLiteral("Yetki verilmemiş");
        QTest::newRow("status true") << QByteArray(R"({"id":1,"status":true})") << true << false
                                     << QStringLiteral("Yetki verilmemiş");
        QTest::newRow("status absent") << QByteArray(R"({"id":1})") << true << false
                                       << QStringLiteral("Yetki verilmemiş");
        QTest::newRow("status text 0") << QByteArray(R"({"id":1,"status":"0"})") << true << false
                                       << QStringLiteral("Yetki verilmemiş");
        // The owner's label replaces the list of permissions, so the "sms" in this answer does not
        // show.
        QTest::newRow("owner") << QByteArray(R"({"id":1,"role":"owner","permissions":["sms"]})") << true << true
                               << QStringLiteral("Tüm yetkiler");
        // The role has to match exactly; a capital letter gives a staff user and not an owner.
        QTest::newRow("Owner capital is staff")
            << QByteArray(R"({"id":1,"role":"Owner"})") << true << false << QStringLiteral("Yetki verilmemiş");
        // Labels follow the order in the answer, and a permission without a label appears as its
        // key, so a permission added on the server stays visible.
        QTest::newRow("user's order, unknown key as itself")
            << QByteArray(R"({"id":1,"permissions":["sms","odeme","yeni"]})") << true << false
            << QStringLiteral("SMS, Ödemeler ve ciro, yeni");
    }
    void managedUser()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, active);
        QFETCH(bool, owner);
        QFETCH(QString, label);
        const ManagedUser u = ManagedUser::fromJson(Json::parse(user.toStdString()));
        QCOMPARE(u.active, active);
        QCOMPARE(u.owner, owner);
        QCOMPARE(u.permissionLabel(), label);
    }

    void managedUserTexts()
    {
        // The id 3.9 is cut to 3, the null name becomes an empty text, and the blank username
        // becomes no value. The number 1 does not count as true for is_me, though settings do
        // accept it for their consent flag.
        const ManagedUser u = ManagedUser::fromJson(J(R"({"id": 3.9, "name": null, "email": " a@b.c ", "username": "  ",
            "last_login_at": "2025-03-01", "is_me": 1})"));
        QCOMPARE(u.id, 3);
        QCOMPARE(u.name, QString());
        QCOMPARE(u.email, std::optional<QString>(QStringLiteral("a@b.c")));
        QVERIFY(!u.username.has_value());
        QCOMPARE(u.lastLoginAt, std::optional<QDateTime>(local(2025, 3, 1)));
        QVERIFY(!u.isMe);
        QVERIFY(ManagedUser::fromJson(J(R"({"id": 1, "is_me": true})")).isMe);
    }

    void userInputJson_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QByteArray>("expected");
        // Without a password the key is left out altogether instead of being sent as an empty
        // text; an empty email is still sent.
        QTest::newRow("staff without password")
            << false << QString() << true
            << QByteArray(
                   R"({"name":"Can ","username":"can","email":"","role":"staff","permissions":["sms","isler"],"status":true})");
        // The permissions are set on the input for both rows, so the empty list here comes from
        // toJson(), which drops them for an owner.
        QTest::newRow("owner drops ticks")
            << true << QStringLiteral("gizli parola") << false
            << QByteArray(
                   R"({"name":"Can ","username":"can","email":"","password":"gizli parola","role":"owner","permissions":[],"status":false})");
    }
    void userInputJson()
    {
        QFETCH(bool, owner);
        QFETCH(QString, password);
        QFETCH(bool, active);
        QFETCH(QByteArray, expected);
        UserInput in;
        in.name = QStringLiteral("Can ");
        in.username = QStringLiteral("can");
        in.password = password;
        in.owner = owner;
        in.permissions = {QStringLiteral("sms"), QStringLiteral("isler")};
        in.active = active;
        QCOMPARE(json::dump(in.toJson()), expected);
    }

    // --- settings and account ---

    void settingsDays_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("days");
        QTest::newRow("text 7") << QByteArray(R"("7")") << qint64(7);
        QTest::newRow("number 7") << QByteArray("7") << qint64(7);
        // A fraction is not cut to 7 as the dashboard would do; it counts as unreadable and gives
        // the default of 3, like a word or null.
        QTest::newRow("fraction") << QByteArray("7.5") << qint64(3);
        QTest::newRow("word") << QByteArray(R"("abc")") << qint64(3);
        QTest::newRow("null") << QByteArray("null") << qint64(3);
    }
    void settingsDays()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, days);
        Json o = Json::object();
        o["varsayilan_teslim_gun"] = Json::parse(value.toStdString());
        QCOMPARE(BusinessSettings::fromJson(o).varsayilanTeslimGun, days);
        QCOMPARE(BusinessSettings::fromJson(J("{}")).varsayilanTeslimGun, 3);
    }

    void settingsConsent_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ticked");
        // Ticked are the text "1", the number 1 and true. The text "true" is not, so the accepted
        // forms are exactly these and not whatever looks like a yes.
        QTest::newRow("text 1") << QByteArray(R"("1")") << true;
        QTest::newRow("number 1") << QByteArray("1") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text 0") << QByteArray(R"("0")") << false;
        QTest::newRow("number 0") << QByteArray("0") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("text true") << QByteArray(R"("true")") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void settingsConsent()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ticked);
        Json o = Json::object();
        o["sms_onay_zorunlu"] = Json::parse(value.toStdString());
        QCOMPARE(BusinessSettings::fromJson(o).smsOnayZorunlu, ticked);
    }

    void settingsRoundTrip()
    {
        // Reads loose kinds and writes a fixed form back: the name 5 becomes "5" and the null
        // phone an empty text. The days arrive as text and leave as a number, while the consent
        // arrives as a number and leaves as the text "1".
        const BusinessSettings s = BusinessSettings::fromJson(J(R"({"firma_adi": 5, "telefon": null,
            "adres": "Moda Cd. 1", "calisma_saatleri": "09-19", "sms_hazir_sablon": "{ad}, {fis} hazır",
            "varsayilan_teslim_gun": "10", "sms_onay_zorunlu": 1})"));
        QCOMPARE(s.firmaAdi, QStringLiteral("5"));
        QCOMPARE(s.telefon, QString());
        QCOMPARE(
            json::dump(s.toJson()),
            QByteArray(
                R"({"firma_adi":"5","telefon":"","adres":"Moda Cd. 1","calisma_saatleri":"09-19","sms_hazir_sablon":"{ad}, {fis} hazır","varsayilan_teslim_gun":10,"sms_onay_zorunlu":"1"})"));
        // The reader for typed text shares the default of 3 with the JSON reader, here for an
        // empty field.
        QCOMPARE(BusinessSettings::daysFromText(QString()), 3);
        QCOMPARE(BusinessSettings::daysFromText(QStringLiteral("14")), 14);
        // Settings that were not filled in write an explicit "0", so the key is present in both
        // states.
        QVERIFY(BusinessSettings().toJson()["sms_onay_zorunlu"] == Json("0"));
    }

    void accountInfo()
    {
        const AccountInfo a = AccountInfo::fromJson(J(R"({"name": "Ali", "role": "Owner"})"));
        QCOMPARE(a.email, QString());
        QVERIFY(!a.owner);
        QVERIFY(!a.lastLoginAt.has_value());
        const AccountInfo o
            = AccountInfo::fromJson(J(R"({"role": "owner", "email": "a@b.c", "last_login_at": "2025-03-01"})"));
        QVERIFY(o.owner);
        QCOMPARE(o.lastLoginAt, std::optional<QDateTime>(local(2025, 3, 1)));
        // A null answer is read like an empty one and gives a user who is not the owner; a text in
        // its place is refused in unreadable().
        QVERIFY(!AccountInfo::fromJson(Json()).owner);
        // Passwords go out exactly as typed. Trimming " a" or "b " would send a different password
        // from the one the user entered.
        QCOMPARE(json::dump(PasswordChange{QStringLiteral(" a"), QStringLiteral("b "), QStringLiteral("c")}.toJson()),
                 QByteArray(R"({"current":" a","new":"b ","repeat":"c"})"));
    }

    // An answer nested deeply enough to overflow the stack when a member is written out as text
    // is refused as a whole, as the server's invalid answer.
    void deepNestingIsRefused()
    {
        // The brackets are balanced and the text is valid JSON, so depth is the sole reason for
        // the refusal. It is checked twice: json::parse() gives no value, and ApiClient::unwrap()
        // turns that into the invalid-answer message although the status is 200.
        const int depth = 200000;
        const QByteArray deep = "{\"success\":true,\"data\":{\"work\":{\"id\":1,\"receipt_no\":"
            + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}}";
        QVERIFY(!json::parse(deep).has_value());
        try {
            ApiClient::unwrap(200, deep);
            QFAIL("a deep answer was accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), apitext::invalidAnswer);
        }
        // brackets inside texts do not count, and ordinary nesting is untouched
        const QByteArray inText = "{\"id\":1,\"receipt_no\":\"" + QByteArray(2000, '[') + "\"}";
        // 2000 brackets inside a text must arrive complete, so a depth count has to know when it
        // is inside quotes.
        QCOMPARE(WorkDetail::fromJson(*json::parse(inText)).receiptNo.size(), 2000);
        const QByteArray shallow = "{\"id\":1,\"receipt_no\":" + QByteArray(500, '[') + QByteArray(500, ']') + "}";
        // 500 real levels still parse, so the limit may not be lowered past that without changing
        // this check.
        QVERIFY(json::parse(shallow).has_value());
    }

    // --- wrong kinds fail the whole answer ---

    void unreadable_data()
    {
        // Names the entry of test::recordParsers() that has to refuse the answer.
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QByteArray>("answer");
        // A balance given as text fails the whole list here, while the dashboard reads amounts in
        // quotes as numbers.
        QTest::newRow("customer row balance text")
            << "CustomerList" << QByteArray(R"({"items": [{"id": 1, "balance": "5"}]})");
        QTest::newRow("customer row without id") << "CustomerList" << QByteArray(R"({"items": [{"name": "a"}]})");
        QTest::newRow("customer items text") << "CustomerList" << QByteArray(R"({"items": "x"})");
        QTest::newRow("customer row not object") << "CustomerList" << QByteArray(R"({"items": [null]})");
        QTest::newRow("ref id text") << "CustomerRef" << QByteArray(R"({"id": "1"})");
        // An empty object is not taken for an empty list, although a customer without the key has
        // simply no works.
        QTest::newRow("detail works object") << "CustomerDetail" << QByteArray(R"({"id": 1, "works": {}})");
        // The fault sits in a nested record and still fails the customer around it; the work is
        // not skipped as the dashboard skips its odd rows.
        QTest::newRow("detail work without id") << "CustomerDetail" << QByteArray(R"({"id": 1, "works": [{}]})");
        QTest::newRow("detail paid_total text") << "CustomerDetail" << QByteArray(R"({"id": 1, "paid_total": "0"})");
        QTest::newRow("sms recipients text") << "SmsOverview" << QByteArray(R"({"recipients": "3"})");
        QTest::newRow("sms logs object") << "SmsOverview" << QByteArray(R"({"logs": {}})");
        QTest::newRow("sms log not object") << "SmsOverview" << QByteArray(R"({"logs": [1]})");
        // The name may be missing or blank but not of another kind, whereas the phone in the same
        // record accepts a number.
        QTest::newRow("sms customer_name number") << "SmsLog" << QByteArray(R"({"customer_name": 5})");
        QTest::newRow("user id missing") << "ManagedUser" << QByteArray(R"({"name": "a"})");
        QTest::newRow("user permissions text") << "ManagedUser" << QByteArray(R"({"id": 1, "permissions": "sms"})");
        // One bad entry refuses the user instead of being dropped, so nobody appears with fewer
        // permissions than the answer holds.
        QTest::newRow("user permission number") << "ManagedUser" << QByteArray(R"({"id": 1, "permissions": [1]})");
        QTest::newRow("settings not object") << "BusinessSettings" << QByteArray(R"([])");
        QTest::newRow("account not object") << "AccountInfo" << QByteArray(R"("x")");
        QTest::newRow("dashboard not object") << "DashboardSummary" << QByteArray(R"(7)");
    }
    void unreadable()
    {
        QFETCH(QString, parser);
        QFETCH(QByteArray, answer);
        const auto &parse = test::recordParsers().at(parser.toStdString());
        // The exact exception type matters: ParseError is the one way these parsers are expected
        // to report a wrong kind, and another exception type would fail the row.
        QVERIFY_THROWS_EXCEPTION(ParseError, parse(Json::parse(answer.toStdString())));
    }
};

QTEST_GUILESS_MAIN(TestDataRecords)
#include "test_data_records.moc"
