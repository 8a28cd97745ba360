/*
 * Drives the customers list screen as a user would, with mouse and keyboard, against a repository
 * whose answers the tests choose. A Fixture owns the fake repository, the screen and a record of
 * what the screen reported back: rows opened and sign-outs. A test sets the answer, lets the
 * screen load, waits for hasData() or a sign of failure, acts on named child widgets, and then
 * compares visible rows, label texts and the repository's call records. Since loading may finish
 * after construction, the wait comes before the first action.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customers_model.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/customers/presentation/customers_table.h"

#include "customers/customer_samples.h"
#include "support/fake_auth.h"
#include "support/fake_customers.h"
#include "support/file_dialog.h"

#include "support/typing.h"
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

struct Opened
{
    std::int64_t id;
    std::optional<LmMessage> message;
};

// The screen over a fake repository, shown at a given width.
struct Fixture
{
    // Declared before the screen, which works on this very object: members are destroyed in
    // reverse order, so the screen goes first. The same holds for the two records below, which the
    // callbacks write to.
    FakeCustomersRepository repository;
    QList<Opened> opened;
    int logouts = 0;
    std::unique_ptr<CustomersScreen> screen;

    // With load set to false no screen exists yet, so a test can replace listAnswer with a failure
    // and then call start(). Until then find(), rows() and the other helpers would go through a
    // null screen.
    explicit Fixture(const AuthUser &user, int width = 1280, bool load = true)
    {
        repository.listAnswer = sampleCustomers();
        if (load)
            start(user, width);
    }
    void start(const AuthUser &user, int width = 1280)
    {
        screen = std::make_unique<CustomersScreen>(
            repository, user,
            [this](std::int64_t id, std::optional<LmMessage> m) {
                opened << Opened{id, m};
            },
            [this] { ++logouts; }, 0);
        screen->resize(width, 900);
        screen->show();
    }
    template <typename T = QWidget> T *find(const QString &name) const { return screen->findChild<T *>(name); }
    // False for a missing widget as well as a hidden one, so a test that cares about the
    // difference uses find(). A widget inside a hidden container counts as hidden.
    bool shows(const QString &name) const
    {
        auto *w = find(name);
        return w && w->isVisibleTo(screen.get());
    }
    QList<std::int64_t> rows() const
    {
        QList<std::int64_t> out;
        for (const CustomerSummary &c : screen->model()->visibleCustomers())
            out << c.id;
        return out;
    }
    CustomersTable *table() const { return screen->table(); }
    // Looks the row up by its key, since its position shifts with the filters, and clicks the
    // viewport, which receives the mouse events in a scroll area. QVERIFY returns from this helper
    // only: the calling test is marked failed but carries on with its next line.
    void clickRow(std::int64_t id)
    {
        const int row = table()->rowOfKey(QStringLiteral("customer-%1").arg(id));
        QVERIFY(row >= 0);
        const QRect r = table()->rowRect(row);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    }
    void clickDelete(std::int64_t id)
    {
        const int row = table()->rowOfKey(QStringLiteral("customer-%1").arg(id));
        QVERIFY(row >= 0);
        const QRect r = table()->deleteButtonRect(row);
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Searched from the window, as the dialog need not be a child of the screen itself. Null means
    // it has left the object tree, not merely been hidden, and cancelledDeleteDoesNothing waits
    // for exactly that.
    QWidget *dialog() const { return screen->window()->findChild<QWidget *>(QStringLiteral("confirmDialog")); }
    // A missing bar, a hidden bar and an empty message give the same empty string, so comparing
    // with QString() checks that no notice is on view.
    QString noticeText() const
    {
        auto *bar = find<LmNotice>(QStringLiteral("noticeBar"));
        return bar && bar->isVisibleTo(screen.get()) ? bar->message().text : QString();
    }
};

AuthUser owner()
{
    return makeUser("owner");
}

// Collects texts from the whole tree under root but skips labels hidden inside it, so a text
// absent from the result may still exist in a hidden label.
QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (LmLabel *l : root->findChildren<LmLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order. Where a slot has a partner ending in _data,
// that one runs first and the slot is repeated for each of its rows, with QFETCH reading the
// columns by name and type.
class TestCustomersScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        useQtFileDialogs();
    }

    void loadsAndShowsFigures()
    {
        Fixture f(owner());
        // Keeps the event loop running until the data is there or the time limit passes; a plain
        // QVERIFY could look before the answer has been delivered.
        QTRY_VERIFY(f.screen->hasData());
        QCOMPARE(f.rows(), (QList<std::int64_t>{1, 2, 3, 4}));
        QCOMPARE(f.find<LmStat>(QStringLiteral("statTotal"))->valueLabel()->text(), QStringLiteral("4"));
        // Counts customers with open work, not open jobs: customers 1 and 3 have 1 and 2 open
        // jobs, which makes 2 here and not 3.
        QCOMPARE(f.find<LmStat>(QStringLiteral("statOpen"))->valueLabel()->text(), QStringLiteral("2"));
        // The sum of the balances of customers 1 and 3: 1.250,00 + 18.450,75 = 19.700,75, in
        // Turkish number format.
        QCOMPARE(f.find<LmStat>(QStringLiteral("statReceivable"))->valueLabel()->text(), QStringLiteral("19.700,75 ₺"));
        QVERIFY(!f.shows(QStringLiteral("customersLoading")));
    }

    // Typing and chips together, as a person would.
    void searchAndChips_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<std::int64_t>>("expected");
        QTest::newRow("ışık in lower case") << QString() << QStringLiteral("ışık") << QList<std::int64_t>{1};
        QTest::newRow("İSMAİL in capitals") << QString() << QStringLiteral("İSMAİL") << QList<std::int64_t>{3};
        QTest::newRow("ILGIN") << QString() << QStringLiteral("ILGIN") << QList<std::int64_t>{4};
        QTest::newRow("phone with country code")
            << QString() << QStringLiteral("+90 (544) 111 22 33") << QList<std::int64_t>{2};
        QTest::newRow("phone bare") << QString() << QStringLiteral("5051234567") << QList<std::int64_t>{4};
        QTest::newRow("owes") << QStringLiteral("owes") << QString() << QList<std::int64_t>{1, 3};
        QTest::newRow("open") << QStringLiteral("open") << QString() << QList<std::int64_t>{1, 3};
        QTest::newRow("open and search") << QStringLiteral("open") << QStringLiteral("ağa") << QList<std::int64_t>{3};
        QTest::newRow("nothing") << QString() << QStringLiteral("zzz") << QList<std::int64_t>{};
    }
    void searchAndChips()
    {
        QFETCH(QString, chip);
        QFETCH(QString, typed);
        QFETCH(QList<std::int64_t>, expected);
        Fixture f(owner());
        QTRY_VERIFY(f.screen->hasData());
        if (!chip.isEmpty())
            QTest::mouseClick(f.find(QStringLiteral("customersFilter-") + chip), Qt::LeftButton);
        typeText(f.find(QStringLiteral("customersSearch")), typed);
        // Compared without waiting, so the filter has to be applied by the time typeText()
        // returns.
        QCOMPARE(f.rows(), expected);
        QCOMPARE(f.shows(QStringLiteral("customersEmpty")), expected.isEmpty());
        QCOMPARE(f.shows(QStringLiteral("customersTable")), !expected.isEmpty());
        // The figures stay those of all customers.
        QCOMPARE(f.find<LmStat>(QStringLiteral("statTotal"))->valueLabel()->text(), QStringLiteral("4"));
    }

    // What each right shows: new button, delete icons, money figures, the debt chip.
    void permissions_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("newButton");
        QTest::addColumn<bool>("deleteIcons");
        QTest::addColumn<bool>("money");
        QTest::newRow("owner") << QStringList{QStringLiteral("owner")} << true << true << true;
        QTest::newRow("customers only") << QStringList{QStringLiteral("musteriler")} << true << false << false;
        QTest::newRow("delete, no customers") << QStringList{QStringLiteral("silme")} << false << true << false;
        QTest::newRow("money") << QStringList{QStringLiteral("odeme")} << false << false << true;
    }
    void permissions()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, newButton);
        QFETCH(bool, deleteIcons);
        QFETCH(bool, money);
        const bool isOwner = rights.contains(QStringLiteral("owner"));
        Json perms = Json::array();
        for (const QString &r : rights)
            perms.push_back(r.toStdString());
        const AuthUser user = AuthUser::fromJson(
            Json{{"id", 1}, {"name", "Selin"}, {"role", isOwner ? "owner" : "staff"}, {"permissions", perms}});
        Fixture f(user);
        QTRY_VERIFY(f.screen->hasData());
        QCOMPARE(f.shows(QStringLiteral("newCustomer")), newButton);
        QCOMPARE(!f.table()->deleteButtonRect(0).isEmpty(), deleteIcons);
        QCOMPARE(f.shows(QStringLiteral("statReceivable")), money);
        QCOMPARE(f.find(QStringLiteral("customersFilter-owes")) != nullptr, money);
        QCOMPARE(labelTexts(f.screen.get()).contains(QStringLiteral("19.700,75 ₺")), money);
    }

    void deleteAsksAndReloads_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("question");
        QTest::newRow("with money") << true
                                    << QStringLiteral("“IŞIK Yılmaz” ile birlikte 3 iş ve 1.250 ₺ tutarındaki ödeme "
                                                      "kayıtları kalıcı olarak silinecek. Ciro ve alacak rakamları "
                                                      "değişir, geri alınamaz. Silinsin mi?");
        QTest::newRow("without money") << false
                                       << QStringLiteral("“IŞIK Yılmaz” ile birlikte 3 iş ve ödeme kayıtları kalıcı "
                                                         "olarak silinecek. Ciro ve alacak rakamları değişir, geri "
                                                         "alınamaz. Silinsin mi?");
    }
    void deleteAsksAndReloads()
    {
        QFETCH(bool, money);
        QFETCH(QString, question);
        Fixture f(money ? makeUser("staff", {"musteriler", "silme", "odeme"}) : makeUser("staff", {"silme"}));
        // Plays the server's part: the removed customer is taken out of the next list answer, so a
        // reload gets a matching list. std::get would throw if the answer held a refusal at that
        // moment.
        f.repository.onRemoved = [&f](std::int64_t id) {
            CustomerList list = std::get<CustomerList>(f.repository.listAnswer);
            list.items.removeIf([id](const CustomerSummary &c) { return c.id == id; });
            f.repository.listAnswer = list;
        };
        QTRY_VERIFY(f.screen->hasData());
        f.clickDelete(1);
        QTRY_VERIFY(f.dialog());
        QVERIFY(labelTexts(f.dialog()).contains(question));
        QVERIFY(labelTexts(f.dialog()).contains(QStringLiteral("Müşteri silinsin mi?")));
        QCOMPARE(f.dialog()->findChild<LmButton *>(QStringLiteral("confirmButton"))->label(), QStringLiteral("Sil"));
        QTest::mouseClick(f.dialog()->findChild<QWidget *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(f.rows(), (QList<std::int64_t>{2, 3, 4}));
        QCOMPARE(f.repository.removed, (QList<std::int64_t>{1}));
        QCOMPARE(f.noticeText(), QStringLiteral("Müşteri silindi."));
        // The icon lies within a row, so its click must not also count as opening that row.
        QVERIFY(f.opened.isEmpty());
    }

    void cancelledDeleteDoesNothing()
    {
        Fixture f(owner());
        QTRY_VERIFY(f.screen->hasData());
        f.clickDelete(2);
        QTRY_VERIFY(f.dialog());
        QTest::mouseClick(f.dialog()->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!f.dialog());
        QVERIFY(f.repository.removed.isEmpty());
        QCOMPARE(f.repository.listCalls, 1);
    }

    void refusedDeleteShowsRedNotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("409") << 409;
        // A 401 on delete is treated like the other refusal, with a notice and no sign-out; on
        // loading the list the same status signs out, as unauthorizedLoadSignsOut checks.
        QTest::newRow("401 too") << 401;
    }
    void refusedDeleteShowsRedNotice()
    {
        QFETCH(int, status);
        Fixture f(owner());
        f.repository.removeAnswer = refusal(QStringLiteral("Müşteri silinemedi."), status);
        QTRY_VERIFY(f.screen->hasData());
        f.clickDelete(3);
        QTRY_VERIFY(f.dialog());
        QTest::mouseClick(f.dialog()->findChild<QWidget *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(f.noticeText(), QStringLiteral("Müşteri silinemedi."));
        QCOMPARE(f.find<LmNotice>(QStringLiteral("noticeBar"))->message().tone, LmTone::err);
        QCOMPARE(f.rows(), (QList<std::int64_t>{1, 2, 3, 4}));
        QCOMPARE(f.logouts, 0);
        // The notice closes with its button.
        QTest::mouseClick(f.find<LmNotice>(QStringLiteral("noticeBar"))->findChild<LmIconButton *>(), Qt::LeftButton);
        QCOMPARE(f.noticeText(), QString());
    }

    void rowOpensDetail()
    {
        Fixture f(owner());
        QTRY_VERIFY(f.screen->hasData());
        f.clickRow(3);
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened[0].id, 3);
        QVERIFY(!f.opened[0].message);
    }

    void keyboard()
    {
        Fixture f(owner());
        QTRY_VERIFY(f.screen->hasData());
        f.screen->activateWindow();
        // hasFocus() can only be true in the active window, so the checks below depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
        f.table()->setFocus();
        QTest::keyClick(f.table(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.find(QStringLiteral("customersSearch"))->hasFocus());
        typeText(f.find(QStringLiteral("customersSearch")), QStringLiteral("ağ"));
        QCOMPARE(f.rows(), (QList<std::int64_t>{2, 3}));
        // Down leaves the search for the first row; Enter opens it.
        QTest::keyClick(f.find(QStringLiteral("customersSearch")), Qt::Key_Down);
        QVERIFY(f.table()->hasFocus());
        // The search left customers 2 and 3, with 2 as the first row. This second Down moves on to
        // 3, which is the row that Enter opens and Delete asks about.
        QTest::keyClick(f.table(), Qt::Key_Down);
        QTest::keyClick(f.table(), Qt::Key_Return);
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened[0].id, 3);
        // Delete asks about the current row.
        QTest::keyClick(f.table(), Qt::Key_Delete);
        QTRY_VERIFY(f.dialog());
        QVERIFY(labelTexts(f.dialog()).join(' ').contains(QStringLiteral("“İsmail Ağaoğlu”")));
    }

    void firstLoadFailureOffersRetry()
    {
        Fixture f(owner(), 1280, false);
        f.repository.listAnswer = refusal(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt);
        f.start(owner());
        QTRY_VERIFY(f.shows(QStringLiteral("retryCustomers")));
        QVERIFY(labelTexts(f.screen.get()).contains(QStringLiteral("Müşteriler alınamadı")));
        QVERIFY(labelTexts(f.screen.get()).contains(QStringLiteral("Sunucuya ulaşılamadı.")));
        f.repository.listAnswer = sampleCustomers();
        QTest::mouseClick(f.find(QStringLiteral("retryCustomers")), Qt::LeftButton);
        QTRY_VERIFY(f.screen->hasData());
        QVERIFY(!f.shows(QStringLiteral("retryCustomers")));
    }

    void unreadableAnswerIsUnexpected()
    {
        Fixture f(owner(), 1280, false);
        // The answer is an exception here, not a refusal with a text for the user, so the screen
        // has to fall back on its general sentence.
        f.repository.listAnswer = std::make_exception_ptr(ParseError("items"));
        f.start(owner());
        QTRY_VERIFY(labelTexts(f.screen.get()).contains(QStringLiteral("Beklenmeyen bir hata oluştu.")));
    }

    void unauthorizedLoadSignsOut()
    {
        Fixture f(owner(), 1280, false);
        f.repository.listAnswer = refusal(QStringLiteral("Oturum süresi doldu."), 401);
        f.start(owner());
        QTRY_COMPARE(f.logouts, 1);
        QVERIFY(!f.shows(QStringLiteral("retryCustomers")));
    }

    void reloadKeepsFiltersAndOldListOnFailure()
    {
        Fixture f(owner());
        QTRY_VERIFY(f.screen->hasData());
        QTest::mouseClick(f.find(QStringLiteral("customersFilter-open")), Qt::LeftButton);
        typeText(f.find(QStringLiteral("customersSearch")), QStringLiteral("ışık"));
        CustomerList more = sampleCustomers();
        // The new customer fits both the chip and the search, so it appears as well; had the
        // reload dropped the filters, customers 2, 3 and 4 would be in the rows too.
        more.items << sampleCustomer(9, QStringLiteral("Işık Kaya"), QStringLiteral("5059998877"), 0, 1);
        f.repository.listAnswer = more;
        f.screen->setReload(1);
        QTRY_COMPARE(f.rows(), (QList<std::int64_t>{1, 9}));
        f.repository.listAnswer = refusal(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt);
        f.screen->setReload(2);
        // Call 3 follows the first load and the reload numbered 1. Waiting for it first matters:
        // isLoading() is also false before the reload starts, so on its own it could pass too
        // early.
        QTRY_COMPARE(f.repository.listCalls, 3);
        QTRY_VERIFY(!f.screen->isLoading());
        QCOMPARE(f.rows(), (QList<std::int64_t>{1, 9}));
        // With a list already on view, a failed reload stays silent: neither the failure text nor
        // a notice appears, unlike the first load.
        QVERIFY(!labelTexts(f.screen.get()).contains(QStringLiteral("Sunucuya ulaşılamadı.")));
        QCOMPARE(f.noticeText(), QString());
    }

    // The visible rows go to the file; amounts only for those who may see money.
    void exportsVisibleRows_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("expected");
        // The byte order mark lets spreadsheet programs recognise UTF-8. Semicolons separate the
        // columns, which leaves the comma free as the decimal sign, as in 1250,00, and amounts
        // carry no thousands dots. Without the money right the Bakiye column goes, heading
        // included.
        QTest::newRow("with money") << true
                                    << QStringLiteral("\uFEFFMüşteri;Telefon;İş;Açık iş;Son işlem;Bakiye\r\n"
                                                      "IŞIK Yılmaz;0532 123 45 67;3;1;03.11.2026;1250,00\r\n"
                                                      "İsmail Ağaoğlu;0212 555 12 34;7;2;03.11.2026;18450,75\r\n");
        QTest::newRow("without money") << false
                                       << QStringLiteral("\uFEFFMüşteri;Telefon;İş;Açık iş;Son işlem\r\n"
                                                         "IŞIK Yılmaz;0532 123 45 67;3;1;03.11.2026\r\n"
                                                         "İsmail Ağaoğlu;0212 555 12 34;7;2;03.11.2026\r\n");
    }
    void exportsVisibleRows()
    {
        QFETCH(bool, money);
        QFETCH(QString, expected);
        Fixture f(money ? owner() : makeUser("staff", {"musteriler"}));
        QTRY_VERIFY(f.screen->hasData());
        QTest::mouseClick(f.find(QStringLiteral("customersFilter-open")), Qt::LeftButton);
        PrivateHome home;
        const QString path = QDir(home.documents()).filePath(QStringLiteral("liste.csv"));
        QTest::mouseClick(f.find(QStringLiteral("exportCustomers")), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog(QStringLiteral("exportDialog"))));
        // The works list offers the same folder.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(home.documents()).absolutePath());
        QVERIFY(offeredName(dialog).startsWith(QStringLiteral("musteriler-")));
        QVERIFY(saveAs(dialog, path));
        // The notice marks the end of the export, so the file is read only after it. The count is
        // of visible rows, 1 and 3 under the open chip, not of the four customers.
        QTRY_COMPARE(f.noticeText(), QStringLiteral("2 müşteri dışa aktarıldı."));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opened without the Text flag and compared as bytes, so the byte order mark and the CRLF
        // line ends are checked as well.
        QCOMPARE(file.readAll(), expected.toUtf8());
    }

    void tableHeadFromNineHundred_data()
    {
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<bool>("wide");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    void tableHeadFromNineHundred()
    {
        QFETCH(int, contentWidth);
        QFETCH(bool, wide);
        Fixture f(owner(), contentWidth + 64);
        QTRY_VERIFY(f.screen->hasData());
        // Side margins and the page's scroll bar: widen the window until the content fits exactly.
        for (int width = contentWidth + 64; f.screen->page()->contentWidth() < contentWidth; ++width) {
            // Starts from 963 or 964 and grows by one pixel a turn. The events have to be handled
            // before the next look at contentWidth(), since the layout follows the resize.
            f.screen->resize(width, 900);
            QCoreApplication::processEvents();
        }
        // The loop only widens, so it stops on the exact width or, if the first width was already
        // too much, this check fails before the limit is judged.
        QCOMPARE(f.screen->page()->contentWidth(), contentWidth);
        QCOMPARE(f.table()->isWide(), wide);
        QCOMPARE(f.shows(QStringLiteral("customersHead")), wide);
    }
};

QTEST_MAIN(TestCustomersScreen)
#include "test_customers_screen.moc"
