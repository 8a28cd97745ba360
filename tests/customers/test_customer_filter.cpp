/*
 * Checks the search and filter logic of the customer list without a window: Turkish case folding,
 * matching by name and phone, the filter chips and the summary figures. The search tests build a
 * CustomerIndex from a list in memory, ask visible() for the rows that pass a filter and a query,
 * and compare the rows or their ids with what is expected. A small fixed shop pins the rules down
 * case by case; a list of 45 generated customers checks the index against a match done row by row.
 * The tests share no state, so their order does not matter.
 */
#include "core/format/text_fold.h"
#include "features/customers/domain/customer_filter.h"

#include <QTest>

using namespace lumora;

namespace {

// Sets only what the search, the chips and the figures use here; the other fields keep the
// defaults of CustomerSummary.
CustomerSummary customer(std::int64_t id, const QString &name, const QString &phone, double balance = 0,
                         std::int64_t openWorks = 0)
{
    CustomerSummary c;
    c.id = id;
    c.name = name;
    c.phone = phone;
    c.balance = balance;
    c.openWorks = openWorks;
    return c;
}

// A small shop: Turkish capitals, a landline, a foreign number, debts and open works.
CustomerIndex shop()
{
    // Customers 1 and 4 have the same number, once with country code and signs and once bare, so
    // each accepted way of writing it must find both. The balances include a debt of only 0.003
    // and a credit of −40. Changing an entry shifts the expected ids in several rows of
    // visible_data.
    CustomerList list;
    list.items = {
        customer(1, QStringLiteral("IŞIK Yılmaz"), QStringLiteral("+90 (532) 123-4567"), 250, 1),
        customer(2, QStringLiteral("İsmail Işıkçı"), QStringLiteral("05441112233"), 0.003, 0),
        customer(3, QStringLiteral("ılgın su"), QStringLiteral("0212 555 12 34"), 0, 2),
        customer(4, QStringLiteral("Irmak İnce"), QStringLiteral("5321234567"), -40, 0),
        customer(5, QStringLiteral("Ayşe Öztürk"), QStringLiteral("+49 30 1234567"), 1200.5, 3),
    };
    return CustomerIndex::build(list);
}

// visible() returns positions in index.list, not ids. Turning them into ids keeps the order, so a
// comparison also checks that the list order is preserved.
QList<std::int64_t> ids(const CustomerIndex &index, const QList<int> &rows)
{
    QList<std::int64_t> out;
    for (int r : rows)
        out << index.list.items[r].id;
    return out;
}

} // namespace

class TestCustomerFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldsByTheTurkishRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("dotless capital") << QStringLiteral("IŞIK") << QStringLiteral("ışık");
        QTest::newRow("dotted capital") << QStringLiteral("İSTANBUL") << QStringLiteral("istanbul");
        QTest::newRow("mixed") << QStringLiteral("Çağrı ÖZGÜR") << QStringLiteral("çağrı özgür");
        QTest::newRow("decomposed dotted I") << QStringLiteral("I\u0307zmir") << QStringLiteral("izmir");
        QTest::newRow("digits and signs") << QStringLiteral("+90 (532)") << QStringLiteral("+90 (532)");
    }
    void foldsByTheTurkishRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(foldTurkish(text), folded);
    }

    // Chips × search: which customers each combination lets through, in list order.
    void visible_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<std::int64_t>>("expected");
        // The column holds plain ints, so the chips are cast here and cast back in visible().
        const int all = int(CustomerFilter::all), owes = int(CustomerFilter::owes), open = int(CustomerFilter::open);
        QTest::newRow("all, no search") << all << QString() << QList<std::int64_t>{1, 2, 3, 4, 5};
        QTest::newRow("blank search") << all << QStringLiteral("   ") << QList<std::int64_t>{1, 2, 3, 4, 5};
        QTest::newRow("ışık finds IŞIK and Işıkçı") << all << QStringLiteral("ışık") << QList<std::int64_t>{1, 2};
        QTest::newRow("IŞIK finds ışık") << all << QStringLiteral("IŞIK") << QList<std::int64_t>{1, 2};
        // Folding evens out case, not letters: i and ı stay different, and so do s and ş.
        QTest::newRow("i is not ı") << all << QStringLiteral("isik") << QList<std::int64_t>{};
        QTest::newRow("ismail finds İsmail") << all << QStringLiteral("ismail") << QList<std::int64_t>{2};
        QTest::newRow("İNCE finds İnce") << all << QStringLiteral("İNCE") << QList<std::int64_t>{4};
        QTest::newRow("ILGIN finds ılgın") << all << QStringLiteral("ILGIN") << QList<std::int64_t>{3};
        // Irmak starts with a plain capital I, which folds to ı, so a query with the dotted i
        // misses it.
        QTest::newRow("irmak finds no Irmak") << all << QStringLiteral("irmak") << QList<std::int64_t>{};
        QTest::newRow("ırmak finds Irmak") << all << QStringLiteral("ırmak") << QList<std::int64_t>{4};
        // The spaces at the ends are dropped, and ztür is found inside öztürk.
        QTest::newRow("part of a name") << all << QStringLiteral("  ztür ") << QList<std::int64_t>{5};
        // The leading 0 does not have to be in the stored number: the search comes down to
        // 5321234567, which customers 1 and 4 share.
        QTest::newRow("leading 0") << all << QStringLiteral("0532 123 45 67") << QList<std::int64_t>{1, 4};
        QTest::newRow("country code with +") << all << QStringLiteral("+90 532 123 45 67") << QList<std::int64_t>{1, 4};
        QTest::newRow("country code bare") << all << QStringLiteral("905321234567") << QList<std::int64_t>{1, 4};
        QTest::newRow("ten digits") << all << QStringLiteral("5441112233") << QList<std::int64_t>{2};
        // Without its signs this is 54411122, the beginning of 5441112233.
        QTest::newRow("brackets and hyphen") << all << QStringLiteral("(544) 111-22") << QList<std::int64_t>{2};
        QTest::newRow("a run of digits") << all << QStringLiteral("11122") << QList<std::int64_t>{2};
        // The form with 00 in front is not reduced to the national number, so it finds nobody.
        QTest::newRow("00 and country code") << all << QStringLiteral("00905321234567") << QList<std::int64_t>{};
        QTest::newRow("landline as typed") << all << QStringLiteral("0212 555") << QList<std::int64_t>{3};
        QTest::newRow("landline digits") << all << QStringLiteral("2125551234") << QList<std::int64_t>{3};
        // With no digit in it the query is treated as text, and nothing in the shop has a bracket,
        // a space and a bracket in a row.
        QTest::newRow("signs only: text test") << all << QStringLiteral("( )") << QList<std::int64_t>{};
        // One letter makes the whole query text, so the 49 is not looked up in Ayşe's phone
        // number.
        QTest::newRow("letters and digits: text test") << all << QStringLiteral("ayşe 49") << QList<std::int64_t>{};
        // Customer 2 owes too little to count and customer 4 is in credit, which leaves the debts
        // of 250 and 1200.5.
        QTest::newRow("owes: 0.003 is no debt") << owes << QString() << QList<std::int64_t>{1, 5};
        QTest::newRow("owes and search") << owes << QStringLiteral("ışık") << QList<std::int64_t>{1};
        QTest::newRow("open works") << open << QString() << QList<std::int64_t>{1, 3, 5};
        // The number alone would find 1 and 4, but 4 has no open work.
        QTest::newRow("open and phone") << open << QStringLiteral("532") << QList<std::int64_t>{1};
    }
    void visible()
    {
        QFETCH(int, filter);
        QFETCH(QString, query);
        QFETCH(QList<std::int64_t>, expected);
        const CustomerIndex index = shop();
        QCOMPARE(ids(index, index.visible(CustomerFilter(filter), CustomerQuery(query))), expected);
    }

    // The scan over all keys at once finds exactly the rows whose own key matches: matches at the
    // start and the end of a key, twice in one key, overlapping candidates, a line break in a name.
    void visibleAgreesWithEachRowsKey_data()
    {
        QTest::addColumn<QString>("query");
        // aa overlaps itself in aaab, and ab\nc has the line break inside the name. The text of c
        // 0 is in no name and no phone taken by itself; whether it matches depends on how a key
        // joins them, and both sides of the test must agree on that.
        const QStringList queries{QStringLiteral("a"),     QStringLiteral("aa"),   QStringLiteral("aab"),
                                  QStringLiteral("ağa"),   QStringLiteral("ağao"), QStringLiteral("ba"),
                                  QStringLiteral("z"),     QStringLiteral("0532"), QStringLiteral("532"),
                                  QStringLiteral("67"),    QStringLiteral("7"),    QStringLiteral("ıı"),
                                  QStringLiteral("ş a"),   QStringLiteral("xyz"),  QStringLiteral("aaab aab"),
                                  QStringLiteral("ab\nc"), QStringLiteral("c 0"),  QStringLiteral("işş")};
        for (const QString &q : queries)
            QTest::newRow(qPrintable(q)) << q;
    }
    void visibleAgreesWithEachRowsKey()
    {
        QFETCH(QString, query);
        CustomerList list;
        const QStringList names{QStringLiteral("aaab aab"), QStringLiteral("Ağaoğlu Ağa"), QStringLiteral("ba"),
                                QStringLiteral("a"),        QStringLiteral("ab\nc"),       QStringLiteral("Işıl ŞAHİN"),
                                QStringLiteral("z"),        QStringLiteral("Ayşe Aksoy"),  QStringLiteral("işşş")};
        const QStringList phones{QStringLiteral("05321234567"), QStringLiteral("5320000067"), QString(),
                                 QStringLiteral("0212 555 12 34"), QStringLiteral("+49 30 1234567")};
        // Nine names and five phones have no common factor, so the 45 rows pair each name with
        // each phone exactly once. The remainders of 3 and 2 spread debts and open works over
        // them.
        for (int i = 0; i < 45; ++i)
            list.items << customer(i + 1, names[i % names.size()], phones[i % phones.size()], i % 3, i % 2);
        const CustomerIndex index = CustomerIndex::build(list);
        for (const CustomerFilter filter : {CustomerFilter::all, CustomerFilter::owes, CustomerFilter::open}) {
            const CustomerQuery q(query);
            QList<int> expected;
            for (int row = 0; row < list.items.size(); ++row) {
                const CustomerSearchKey key = CustomerSearchKey::of(list.items[row]);
                // The key stored in the index must equal one made afresh from the customer;
                // otherwise the two sides would be searching different texts.
                QCOMPARE(index.key(row).text, key.text);
                // This is the reference result: filter and match applied to one row at a time,
                // collected in list order.
                if (passesFilter(filter, list.items[row]) && q.matches(key))
                    expected << row;
            }
            QCOMPARE(index.visible(filter, q), expected);
        }
    }

    void figuresCoverEveryCustomer()
    {
        const CustomerIndex index = shop();
        QCOMPARE(index.withOpenWorks, 3);
        // Negative balances add nothing; 0.003 does.
        QCOMPARE(index.receivable, 250 + 0.003 + 1200.5);
    }
};

// No widget is created, so an application object without a GUI is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestCustomerFilter)
#include "test_customer_filter.moc"
