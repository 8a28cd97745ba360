/*
 * Drives CustomerDetailScreen against a fake repository and checks what it shows, what it hands to
 * its callbacks and how it takes a refused load or delete. The fixture gives the repository an
 * answer, builds the screen and records the callbacks in lists and a counter, so a test reads the
 * outcome from those fields. The detail may arrive after the constructor returns, so the tests
 * wait for it, or for the logout or error text, before they look up widgets by object name. A test
 * that needs another answer sets getAnswer and calls start() again, which replaces the screen.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_form.h"

#include "support/fake_auth.h"
#include "support/fake_customers.h"

#include "support/typing.h"
#include <QLineEdit>

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// total and paid are optional because a work can have no payment recorded at all, which
// std::nullopt keeps apart from a payment of 0.
WorkListItem work(std::int64_t id, WorkStatus status, std::optional<double> total, std::optional<double> paid)
{
    WorkListItem w;
    w.id = id;
    // Pads the id to four digits with zeros: id 11 gives 2611-0011.
    w.receiptNo = QStringLiteral("2611-%1").arg(id, 4, 10, QLatin1Char('0'));
    w.summary = QStringLiteral("Takım elbise paça kısaltma, ceket bel daraltma");
    w.status = status;
    w.createdAt = QDateTime(QDate(2026, 11, 3), QTime(10, 0));
    w.total = total;
    w.paid = paid;
    return w;
}

// The texts expected further down follow from these numbers. Without the cancelled 500 the totals
// are 100 + 100 + 0 = 200 and the payments 40 + 99.997 + 0 = 139.997. Whoever changes a row has to
// change the expected values in figuresByRight and deleteClosesWithNotice as well.
CustomerDetail sampleDetail()
{
    CustomerDetail d;
    d.id = 5;
    d.name = QStringLiteral("İsmail Ağaoğlu");
    d.phone = QStringLiteral("5321234567");
    d.note = QStringLiteral("Omuz 46, kol 63 — dar kalıp sever");
    d.consentMethod = ConsentMethod::sms;
    d.consentAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    d.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    // One row for each payment case: partly paid, paid up to a gap of 0.003, free with no payment
    // recorded, and cancelled with an amount that must stay out of the sums.
    d.works = {work(11, WorkStatus::inProgress, 100, 40), work(12, WorkStatus::delivered, 100, 99.997),
               work(13, WorkStatus::ready, 0, std::nullopt), work(14, WorkStatus::cancelled, 500, 0)};
    // These two are written by hand and must agree with the rows above: the count takes in the
    // cancelled work, the sum is 40 + 99.997.
    d.allWorkCount = 4;
    d.paidTotal = 139.997;
    return d;
}

// The callbacks capture this, so a fixture has to stay where it was built. screen is declared last
// and therefore destroyed first, while the repository and the lists it reports to still exist.
struct Fixture
{
    FakeCustomersRepository repository;
    // One entry for each time the screen asks to be closed. An empty optional is a plain way back,
    // a message is a notice to carry along.
    QList<std::optional<LmMessage>> closed;
    QList<std::int64_t> openedWorks;
    QList<CustomerRef> newWorks;
    int logouts = 0;
    std::unique_ptr<CustomerDetailScreen> screen;

    explicit Fixture(const AuthUser &user, std::optional<LmMessage> message = std::nullopt, int width = 1280)
    {
        // Has to come before start(), so that the first load already finds its answer.
        repository.getAnswer = sampleDetail();
        start(user, message, width);
    }
    // May be called again within a test. The new screen is built before the assignment destroys
    // the old one, so widget pointers taken from the old screen are then invalid, while the lists
    // and the logout counter carry on. The id 5 is the one in sampleDetail().
    void start(const AuthUser &user, std::optional<LmMessage> message = std::nullopt, int width = 1280)
    {
        screen = std::make_unique<CustomerDetailScreen>(
            repository, user, 5, [this](std::optional<LmMessage> m) { closed << m; },
            [this](std::int64_t id) { openedWorks << id; }, [this](CustomerRef ref) { newWorks << ref; },
            [this] { ++logouts; }, message);
        // The size is set before showing, so the first visible layout already has the width that
        // the history rows depend on.
        screen->resize(width, 1000);
        screen->show();
    }
    // Gives null when no such widget exists; rightsHideButtons uses this to tell a missing button
    // from a hidden one.
    template <typename T = QWidget> T *find(const QString &name) const { return screen->findChild<T *>(name); }
    // isVisibleTo() asks whether the widget would be seen if the screen itself were shown, so the
    // result does not depend on the state of the window.
    bool shows(const QString &name) const
    {
        auto *w = find(name);
        return w && w->isVisibleTo(screen.get());
    }
    // An absent card gives an empty string. The caption is read as the last LmLabel below the
    // card, so it depends on the order in which the card holds its labels; the value has an
    // accessor of its own.
    QString stat(const QString &name, bool caption = false) const
    {
        auto *card = find<LmStat>(name);
        if (!card)
            return {};
        const QList<LmLabel *> labels = card->findChildren<LmLabel *>();
        return caption ? labels.last()->text() : card->valueLabel()->text();
    }
    // Empty when the bar is missing and also when it is hidden, so a leftover message in a hidden
    // bar does not count as shown.
    QString noticeText() const
    {
        auto *bar = find<LmNotice>(QStringLiteral("noticeBar"));
        return bar && bar->isVisibleTo(screen.get()) ? bar->message().text : QString();
    }
    // Searches from the top-level window, which also covers a dialog placed beside the screen's
    // own content. It gives null until the dialog exists, hence the waiting checks around it.
    QWidget *dialog(const QString &name = QStringLiteral("confirmDialog")) const
    {
        return screen->window()->findChild<QWidget *>(name);
    }
};

QStringList visibleLabels(const QWidget *root)
{
    QStringList out;
    for (LmLabel *l : root->findChildren<LmLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

} // namespace

class TestCustomerDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once ahead of the test functions, so the kit is initialised before a fixture creates
    // its first widget.
    void initTestCase() { initLmKit(); }

    void figuresByRight_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("worksCaption");
        QTest::newRow("with money") << true << QStringLiteral("toplam 200 ₺");
        QTest::newRow("without money") << false << QStringLiteral("iş geçmişi");
    }
    // The same customer seen by an owner and by a staff user with two rights. Without money the
    // balance card, the payment pills and the amounts go, while the count of works, the consent
    // and the note stay.
    void figuresByRight()
    {
        QFETCH(bool, money);
        QFETCH(QString, worksCaption);
        Fixture f(money ? makeUser("owner") : makeUser("staff", {"musteriler", "isler"}));
        QTRY_VERIFY(f.screen->detail());
        // All four works count here, although only three of them go into the sum of 200.
        QCOMPARE(f.stat(QStringLiteral("statWorks")), QStringLiteral("4"));
        QCOMPARE(f.stat(QStringLiteral("statWorks"), true), worksCaption);
        QCOMPARE(f.shows(QStringLiteral("statBalance")), money);
        if (money) {
            // The plain remainder is 200 − 139.997 = 60.003, and the card has to show it as 60 ₺.
            QCOMPARE(f.stat(QStringLiteral("statBalance")), QStringLiteral("60 ₺"));
            QCOMPARE(f.stat(QStringLiteral("statBalance"), true), QStringLiteral("ödeme bekleniyor"));
        }
        QCOMPARE(f.stat(QStringLiteral("statConsent")), QStringLiteral("SMS ile onaylandı"));
        QCOMPARE(f.stat(QStringLiteral("statConsent"), true), QStringLiteral("5 Mar 2026, 09:07"));
        // Payment pills only with money and never on a cancelled work.
        QStringList pills;
        for (LmPill *pill : f.screen->findChildren<LmPill *>(QStringLiteral("paymentPill")))
            pills << pill->text();
        // In the order of the rows: 40 of 100, then 99.997 of 100, where the gap of 0.003 still
        // counts as paid, then a total of 0.
        const QStringList expected{QStringLiteral("Kısmi ödeme"), QStringLiteral("Ödendi"), QStringLiteral("Ücretsiz")};
        QCOMPARE(pills, money ? expected : QStringList());
        // Only the cancelled work costs 500, so this text shows that its row keeps its amount for
        // the owner even though the sum leaves it out.
        QCOMPARE(visibleLabels(f.screen.get()).contains(QStringLiteral("500 ₺")), money);
        QVERIFY(visibleLabels(f.screen.get()).contains(QStringLiteral("Omuz 46, kol 63 — dar kalıp sever")));
    }

    // A missing e-mail must take its separator with it. The stored phone 5321234567 appears with a
    // leading 0 and in groups.
    void headerParts_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("line");
        QTest::newRow("no e-mail") << std::optional<QString>() << QStringLiteral("0532 123 45 67 · Kayıt: 5 Mar 2026");
        QTest::newRow("e-mail") << std::optional<QString>(QStringLiteral("ismail@ornek.com"))
                                << QStringLiteral("0532 123 45 67 · ismail@ornek.com · Kayıt: 5 Mar 2026");
    }
    void headerParts()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, line);
        Fixture f(makeUser("owner"));
        CustomerDetail d = sampleDetail();
        d.email = email;
        // Only the time is removed and the method stays sms, which is enough for the caption to
        // say that there is no record.
        d.consentAt.reset();
        f.repository.getAnswer = d;
        // The constructor has already loaded the unchanged sample, so a second screen is needed to
        // pick up the new answer.
        f.start(makeUser("owner"));
        QTRY_VERIFY(f.screen->detail());
        QCOMPARE(f.find<LmLabel>(QStringLiteral("customerContact"))->text(), line);
        QCOMPARE(f.stat(QStringLiteral("statConsent"), true), QStringLiteral("kayıt yok"));
    }

    void actionsReachTheShell()
    {
        Fixture f(makeUser("owner"), LmMessage{QStringLiteral("Müşteri eklendi."), LmTone::ok});
        QTRY_VERIFY(f.screen->detail());
        QCOMPARE(f.noticeText(), QStringLiteral("Müşteri eklendi."));
        QTest::mouseClick(f.find(QStringLiteral("historyWork-12")), Qt::LeftButton);
        QCOMPARE(f.openedWorks, (QList<std::int64_t>{12}));
        QTest::mouseClick(f.find(QStringLiteral("customerNewWork")), Qt::LeftButton);
        // The new work receives the phone as stored, not in the grouped form that the header
        // shows.
        QCOMPARE(f.newWorks,
                 (QList<CustomerRef>{CustomerRef{5, QStringLiteral("İsmail Ağaoğlu"), QStringLiteral("5321234567")}}));
        QTest::mouseClick(f.find(QStringLiteral("backToCustomers")), Qt::LeftButton);
        QCOMPARE(f.closed.size(), 1);
        // A plain way back carries no message, unlike the close after a delete.
        QVERIFY(!f.closed[0]);
    }

    // The history rows take the focus in their order; Enter or Space opens the work.
    void historyRowsOpenWithTheKeys()
    {
        Fixture f(makeUser("owner"));
        QTRY_VERIFY(f.screen->detail());
        // Keyboard focus needs an active window; without it focusWidget() could be null in the key
        // clicks below.
        f.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
        f.find(QStringLiteral("backToCustomers"))->setFocus(Qt::TabFocusReason);
        QStringList order;
        // Other widgets may take the focus in between, so only history rows are kept, each once.
        // The limit of 30 ends the loop when fewer than four rows can be reached, and the
        // comparison after it then fails.
        for (int i = 0; i < 30 && order.size() < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString name = QApplication::focusWidget()->objectName();
            if (name.startsWith(QLatin1String("historyWork-")) && !order.contains(name))
                order << name;
        }
        QCOMPARE(order,
                 (QStringList{QStringLiteral("historyWork-11"), QStringLiteral("historyWork-12"),
                              QStringLiteral("historyWork-13"), QStringLiteral("historyWork-14")}));
        // The loop stopped as soon as the fourth row was found, so the focus is on historyWork-14
        // here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.openedWorks, (QList<std::int64_t>{14}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("historyWork-13"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.openedWorks, (QList<std::int64_t>{14, 13}));
    }

    // The buttons must be absent from the widget tree, not just hidden. The way back stays with
    // this single right.
    void rightsHideButtons()
    {
        Fixture f(makeUser("staff", {"odeme"}));
        QTRY_VERIFY(f.screen->detail());
        QVERIFY(f.shows(QStringLiteral("backToCustomers")));
        QVERIFY(!f.find(QStringLiteral("editCustomer")));
        QVERIFY(!f.find(QStringLiteral("customerNewWork")));
        QVERIFY(!f.find(QStringLiteral("deleteCustomer")));
    }

    void editSavesAndReloads()
    {
        Fixture f(makeUser("owner"));
        QTRY_VERIFY(f.screen->detail());
        QTest::mouseClick(f.find(QStringLiteral("editCustomer")), Qt::LeftButton);
        QWidget *form = nullptr;
        // The inner parentheses let the macro repeat the assignment until the form has appeared.
        QTRY_VERIFY((form = f.dialog(QStringLiteral("customerForm"))));
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("customerConsent")));
        auto *name = form->findChild<QLineEdit *>(QStringLiteral("customerName"));
        QCOMPARE(name->text(), QStringLiteral("İsmail Ağaoğlu"));
        name->clear();
        typeText(name, QStringLiteral("İsmail Ağaoğlu Jr."));
        CustomerDetail changed = sampleDetail();
        changed.name = QStringLiteral("İsmail Ağaoğlu Jr.");
        // Both answers are set before the click, because the save is followed by a second load.
        // The new name in the header has to come from that load.
        f.repository.getAnswer = changed;
        f.repository.saveAnswer = CustomerSaved{5, LmMessage{QStringLiteral("Müşteri güncellendi."), LmTone::ok}};
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("saveCustomer")), Qt::LeftButton);
        QTRY_COMPARE(f.find<LmLabel>(QStringLiteral("customerName"))->text(), QStringLiteral("İsmail Ağaoğlu Jr."));
        QCOMPARE(f.noticeText(), QStringLiteral("Müşteri güncellendi."));
        // value(0) gives a default input when nothing was saved, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(f.repository.saved.value(0).id, std::optional<std::int64_t>(5));
        // One load on opening and one after the save.
        QCOMPARE(f.repository.getCalls, 2);
    }

    void deleteClosesWithNotice()
    {
        Fixture f(makeUser("owner"));
        QTRY_VERIFY(f.screen->detail());
        QTest::mouseClick(f.find(QStringLiteral("deleteCustomer")), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        auto *confirm = f.dialog()->findChild<LmButton *>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->label(), QStringLiteral("Müşteriyi sil"));
        // The 139.997 paid is rounded to 140, and the 4 includes the cancelled work. Joining the
        // labels finds the words whichever label holds them.
        QVERIFY(visibleLabels(f.dialog()).join(' ').contains(QStringLiteral("4 iş ve 140 ₺ tutarındaki")));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.closed.size(), 1);
        QCOMPARE(f.closed[0]->text, QStringLiteral("Müşteri silindi."));
    }

    void refusedDeleteStays()
    {
        Fixture f(makeUser("owner"));
        // Early enough even after the screen has started, since the delete is requested only once
        // it is confirmed.
        f.repository.removeAnswer = refusal(QStringLiteral("Bu müşteri silinemez."), 409);
        QTRY_VERIFY(f.screen->detail());
        QTest::mouseClick(f.find(QStringLiteral("deleteCustomer")), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        QTest::mouseClick(f.dialog()->findChild<QWidget *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(f.noticeText(), QStringLiteral("Bu müşteri silinemez."));
        QCOMPARE(f.find<LmNotice>(QStringLiteral("noticeBar"))->message().tone, LmTone::err);
        // A refused delete leaves the customer open with an error notice, and the close callback
        // is not called.
        QVERIFY(f.closed.isEmpty());
    }

    void loadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("logsOut");
        QTest::newRow("404") << 404 << false;
        QTest::newRow("401") << 401 << true;
    }
    void loadFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, logsOut);
        Fixture f(makeUser("owner"));
        f.repository.getAnswer = refusal(QStringLiteral("Müşteri bulunamadı."), status);
        // The fixture's first screen loaded without trouble; this second one meets the refusal.
        f.start(makeUser("owner"));
        if (logsOut) {
            QTRY_COMPARE(f.logouts, 1);
            QVERIFY(!visibleLabels(f.screen.get()).contains(QStringLiteral("Müşteri açılamadı")));
            return;
        }
        QTRY_VERIFY(visibleLabels(f.screen.get()).contains(QStringLiteral("Müşteri açılamadı")));
        QVERIFY(visibleLabels(f.screen.get()).contains(QStringLiteral("Müşteri bulunamadı.")));
        // The way back has to work even though no detail was ever loaded.
        QTest::mouseClick(f.find(QStringLiteral("backToCustomers")), Qt::LeftButton);
        QCOMPARE(f.closed.size(), 1);
        QVERIFY(!f.closed[0]);
    }

    void historyRowsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow") << 600 << false;
        QTest::newRow("wide") << 1280 << true;
    }
    void historyRowsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Fixture f(makeUser("owner"), std::nullopt, width);
        QTRY_VERIFY(f.screen->detail());
        QWidget *row = f.find(QStringLiteral("historyWork-11"));
        QVERIFY(row);
        // The limit applies to the width of the page's content, not of the window. This makes sure
        // that 600 and 1280 really fall on its two sides before the layout is judged.
        QTRY_COMPARE(f.screen->page()->contentWidth() >= CustomerDetailScreen::wideRows, wide);
        // Looked up again, since a change of width may have replaced the row found before.
        row = f.find(QStringLiteral("historyWork-11"));
        // Wide rows lay out in one line, narrow ones in a column.
        QCOMPARE(qobject_cast<QHBoxLayout *>(row->layout()) != nullptr, wide);
        // The receipt number and the summary never share pixels.
        auto *summary = row->findChild<QWidget *>(QStringLiteral("historySummary"));
        auto *receipt = row->findChild<QWidget *>(QStringLiteral("historyReceipt"));
        QVERIFY(summary && receipt);
        // Before the layout has run a widget may have no size, and an empty rectangle intersects
        // nothing, so the next check would pass without proving anything.
        QTRY_VERIFY(receipt->width() > 0 && summary->width() > 0);
        QVERIFY2(!receipt->geometry().intersects(summary->geometry()),
                 qPrintable(QStringLiteral("receipt %1,%2 %3x%4, summary %5,%6 %7x%8")
                                .arg(receipt->x())
                                .arg(receipt->y())
                                .arg(receipt->width())
                                .arg(receipt->height())
                                .arg(summary->x())
                                .arg(summary->y())
                                .arg(summary->width())
                                .arg(summary->height())));
    }
};

// The tests create widgets, so the generated main() has to set up a QApplication.
QTEST_MAIN(TestCustomerDetail)
#include "test_customer_detail.moc"
