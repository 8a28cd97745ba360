// The start page's works that wait to be collected, on a scripted repository: hidden against a
// server without the extension, the rows and their reminders, the server's refusals, the days
// taken from this computer's preference, and pictures of it.
#include "core/config/waiting_days.h"
#include "core/network/api_exception.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/dashboard/presentation/waiting_panel.h"

#include "dashboard_fixtures.h"
#include "support/private_preferences.h"

#include <QAbstractButton>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using test::FakeDashboardRepository;

namespace {

// Gathers the texts of the LmLabel descendants first and the LmPill ones after them, so the order
// is not that on the screen. A null root gives an empty list, which lets a failed findChild end in
// a failed text check instead of a crash.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    if (!root)
        return texts;
    for (LmLabel *label : root->findChildren<LmLabel *>())
        texts << label->text();
    for (LmPill *pill : root->findChildren<LmPill *>())
        texts << pill->text();
    return texts;
}

bool anyContains(const QStringList &texts, const QString &part)
{
    for (const QString &t : texts)
        if (t.contains(part))
            return true;
    return false;
}

// Takes the ids from the object names of the direct children of "waitingRows", in child order:
// "waitingWork-44" cut at the dash gives 44. Widgets nested inside a row are left out, and a
// missing root or list gives an empty result, so a comparison with expected ids simply fails.
QList<std::int64_t> rowIds(QWidget *root)
{
    QList<std::int64_t> ids;
    QWidget *rows = root ? root->findChild<QWidget *>(QStringLiteral("waitingRows")) : nullptr;
    if (!rows)
        return ids;
    for (QWidget *row : rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (row->objectName().startsWith(QStringLiteral("waitingWork-")))
            ids << row->objectName().section(QLatin1Char('-'), 1).toLongLong();
    return ids;
}

} // namespace

// init() gives each test a fresh repository with a good answer; the test may change that script
// and then calls loaded() to open the page, settled() to wait for the panel, and the small finders
// to look at it. Changes made before loaded() shape the first list, changes made after settled()
// shape the reminder and the second list.
class TestWaitingPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefs;
    // Shared with the page, so a test can change the scripted answers and read the recorded calls
    // while the page is open.
    std::shared_ptr<FakeDashboardRepository> m_repo;
    // Held here rather than in the test body so that the page outlives the helper that made it;
    // cleanup() or the next loaded() destroys it.
    std::unique_ptr<DashboardPage> m_page;
    // Ids handed to the page's open-work callback, in the order of the clicks.
    QList<std::int64_t> m_opened;

    static AuthUser owner() { return test::makeUser("owner", {}, "Ayşe Nur Yılmaz"); }

    // Opens a new page and waits for its own state to be loaded; the waiting list may still be on
    // its way, which is what settled() is for. A second call in one test replaces the earlier
    // page, so pointers into that one become invalid.
    DashboardPage *loaded(const AuthUser &user, int width = 1280)
    {
        m_page = std::make_unique<DashboardPage>(
            m_repo, user, [](const QString &) {}, [] {}, [](const DashboardSummary &) {},
            [this](std::int64_t id) { m_opened << id; });
        m_page->resize(width, 1400);
        m_page->show();
        // QTRY_COMPARE leaves the enclosing function with a plain return, which does not fit a
        // function that returns a pointer. Inside the lambda it compiles, but a failure leaves
        // just the lambda: it is recorded and loaded() still goes on to return the page.
        [&] { QTRY_COMPARE(m_page->state(), DashboardPage::State::loaded); }();
        return m_page.get();
    }

    // Looked up anew on each call, so it follows a replaced page. Null before a page is made and
    // when the page holds no panel.
    WaitingPanel *panel() const { return m_page ? m_page->findChild<WaitingPanel *>() : nullptr; }

    // The panel once its list has arrived (shown, failed or hidden).
    WaitingPanel *settled()
    {
        // The lambda is here for the same reason as in loaded(). The null check has to come first,
        // because the wait below it dereferences the panel; after a failure the caller may
        // therefore get null.
        [&] {
            QVERIFY(panel());
            QTRY_VERIFY(panel()->state() != WaitingPanel::State::loading);
        }();
        return panel();
    }

    // Null when the row offers no reminder, which the tests use as the sign of a work already
    // reminded. Needs an open page.
    LmButton *remindButton(std::int64_t id) const
    {
        return m_page->findChild<LmButton *>(QStringLiteral("remind-%1").arg(id));
    }

    // Empty while there is no notice, so it can be polled with the QTRY macros until the notice
    // turns up.
    QString noticeText() const
    {
        auto *notice = m_page->findChild<LmNotice *>(QStringLiteral("waitingNotice"));
        return notice ? labelTexts(notice).join(QLatin1Char(' ')) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        // Has to come before the first init(), which clears QSettings; without a private place for
        // them that would wipe the real preferences of whoever runs the test.
        test::keepPreferencesIn(m_prefs.path(), QStringLiteral("LumoraWaitingTest"));
        initLmKit();
    }

    // Qt Test calls this before each data row as well as before each plain test, so a preference,
    // an error or a changed answer from one row does not reach the next.
    void init()
    {
        QSettings().clear();
        m_repo = std::make_shared<FakeDashboardRepository>();
        m_repo->answer = test::shopJson();
        m_repo->waitingAnswer = test::waitingJson();
        m_opened.clear();
    }

    void cleanup()
    {
        // The page goes first, so the change of theme is not applied to a page that is about to be
        // destroyed.
        m_page.reset();
        applyLmTheme(LmBrightness::light);
    }

    // A server that only speaks the vendor's API (404 for the list) shows the page as before:
    // no panel, no error, the other panels in place. A user who may not change works is never
    // offered reminders and the list is not even asked for.
    void hiddenWithoutTheExtension_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("works");
        // Tells apart the two ways to no panel: the list was requested and refused, or the user's
        // permissions kept it from being requested at all.
        QTest::addColumn<bool>("asked");
        QTest::newRow("server without the extension") << false << true << true;
        QTest::newRow("user without works") << true << false << false;
    }
    void hiddenWithoutTheExtension()
    {
        QFETCH(bool, offered);
        QFETCH(bool, works);
        QFETCH(bool, asked);
        // An empty waitingAnswer plays the server that does not know the list.
        if (!offered)
            m_repo->waitingAnswer.reset();
        loaded(works ? test::makeUser("staff", {"isler", "odeme"}, "Mehmet Demir")
                     : test::makeUser("staff", {"musteriler"}, "Mehmet Demir"));
        if (asked) {
            QTRY_COMPARE(m_repo->waitingDays.size(), 1);
            QTRY_COMPARE(settled()->state(), WaitingPanel::State::hidden);
            QVERIFY(!panel()->isVisible());
        } else {
            // There is no event to wait for when nothing should happen, so the event loop gets 50
            // ms in which an unwanted request would show up.
            QTest::qWait(50);
            QVERIFY(m_repo->waitingDays.isEmpty());
            QVERIFY(!panel() || !panel()->isVisible());
        }
        QVERIFY(!m_page->findChild<QWidget *>(QStringLiteral("waitingCard")));
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("readyPanel"))->isVisible());
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("upcomingPanel"))->isVisible());
        // A missing list must not leave a load-failure text anywhere on the page, not just in the
        // panel.
        QVERIFY(!anyContains(labelTexts(m_page.get()), QStringLiteral("alınamadı")));
    }

    void listsTheLongestWaitingFirst()
    {
        loaded(owner());
        QCOMPARE(settled()->state(), WaitingPanel::State::shown);
        QVERIFY(panel()->isVisible());
        // init() cleared the preferences, so the one request carries the default of 7 days.
        QCOMPARE(m_repo->waitingDays, QList<int>{7});
        QCOMPARE(rowIds(m_page.get()), (QList<std::int64_t>{41, 44, 45}));
        QWidget *row = m_page->findChild<QWidget *>(QStringLiteral("waitingWork-44"));
        const QStringList texts = labelTexts(row);
        QVERIFY2(texts.contains(QStringLiteral("İsmail Ağaoğlu")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("Fiş 2025-0388 · 12 gündür hazır")), qPrintable(texts.join('|')));
        QVERIFY(remindButton(44));
        QCOMPARE(remindButton(44)->label(), QStringLiteral("Hatırlat"));
        // The total counts works beyond the listed ones.
        QVERIFY(anyContains(labelTexts(panel()), QStringLiteral("ve 5 iş daha")));
        // The row opens its work.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QCOMPARE(m_opened, QList<std::int64_t>{44});
    }

    // "Hatırlat" sends the reminder, shows the server's notice and reads the list again, which
    // now marks the work as reminded today.
    void remindShowsTheNotice()
    {
        loaded(owner());
        settled();
        // Swapped after the first list has settled, so just the read that follows the reminder
        // sees work 41 as reminded.
        m_repo->waitingAnswer = test::waitingJson(7, true);
        QTest::mouseClick(remindButton(41), Qt::LeftButton);
        QTRY_COMPARE(m_repo->reminded, QList<std::int64_t>{41});
        QTRY_COMPARE(noticeText(), QStringLiteral("Hatırlatma SMS’i gönderildi."));
        // One read came from opening the page and one from the reminder.
        QTRY_COMPARE(m_repo->waitingDays.size(), 2);
        // The button goes away when the second answer is shown, which can be later than the
        // request counted above, hence the retry.
        QTRY_VERIFY(!remindButton(41));
        QWidget *row = m_page->findChild<QWidget *>(QStringLiteral("waitingWork-41"));
        QVERIFY(row);
        QVERIFY(labelTexts(row).contains(QStringLiteral("Hatırlatıldı")));
        QVERIFY(anyContains(labelTexts(row), QStringLiteral("bugün hatırlatıldı")));
        QVERIFY(remindButton(44)); // the others can still be reminded
        // The notice closes without another call.
        auto *notice = m_page->findChild<LmNotice *>(QStringLiteral("waitingNotice"));
        QAbstractButton *close = notice->findChild<QAbstractButton *>();
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!m_page->findChild<LmNotice *>(QStringLiteral("waitingNotice")));
        // Still the one reminder from before, so closing the notice sent nothing.
        QCOMPARE(m_repo->reminded.size(), 1);
    }

    // A refusal shows the server's Turkish message as an error notice; the rows stay.
    void refusalShowsTheServersMessage_data()
    {
        // Two rows share status 409 but differ in text, so a message chosen by status code alone
        // would fail here.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("already today")
            << 409 << QStringLiteral("Bu iş için bugün zaten hatırlatma gönderildi. Yarın yeniden gönderebilirsiniz.");
        QTest::newRow("no phone") << 422
                                  << QStringLiteral(
                                         "Müşterinin telefonu kayıtlı olmadığı için hatırlatma gönderilemedi.");
        QTest::newRow("not ready any more")
            << 409 << QStringLiteral("Yalnızca hazır işler için hatırlatma gönderilebilir.");
    }
    void refusalShowsTheServersMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        loaded(owner());
        settled();
        // Set after the list has settled; the reminder is then the call that meets it.
        m_repo->remindError = std::make_exception_ptr(ApiException(message, status));
        QTest::mouseClick(remindButton(44), Qt::LeftButton);
        QTRY_COMPARE(noticeText(), message);
        auto *notice = m_page->findChild<LmNotice *>(QStringLiteral("waitingNotice"));
        QCOMPARE(panel()->notice()->tone, LmTone::err);
        QTRY_VERIFY(notice->isVisible());
        // The end of the request is waited for before the button is checked, since its action is
        // expected back after the refusal.
        QTRY_VERIFY(!panel()->isReminding());
        QCOMPARE(rowIds(m_page.get()), (QList<std::int64_t>{41, 44, 45}));
        QVERIFY(remindButton(44)->hasAction());
    }

    // A reminder answered 404 (the work is gone, or the server lost the extension): the message
    // shows, and when the list is then not offered either the panel goes away without a word.
    void reminderNotFoundReadsTheListAgain()
    {
        loaded(owner());
        settled();
        // Both scripts are changed before the click: the reminder gets its 404, and the list read
        // that follows it finds no list either. With the first alone the panel would have rows to
        // stay open for.
        m_repo->remindError = std::make_exception_ptr(ApiException(QStringLiteral("İş bulunamadı."), 404));
        m_repo->waitingAnswer.reset();
        QTest::mouseClick(remindButton(45), Qt::LeftButton);
        QTRY_COMPARE(panel()->state(), WaitingPanel::State::hidden);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(m_page->state(), DashboardPage::State::loaded);
    }

    // The days come from this computer's preference, read when the page opens.
    void preferenceSetsTheDays_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("days");
        // Work 44 has been ready for 12 days and is still expected at a limit of 12, so the limit
        // is inclusive; at 20 just 41 is left. The negative "-3" counts as nothing stored and
        // gives 7.
        QTest::addColumn<QList<std::int64_t>>("rows");
        QTest::newRow("nothing stored") << QString() << 7 << QList<std::int64_t>{41, 44, 45};
        QTest::newRow("12") << "12" << 12 << QList<std::int64_t>{41, 44};
        QTest::newRow("20") << "20" << 20 << QList<std::int64_t>{41};
        QTest::newRow("nonsense") << "-3" << 7 << QList<std::int64_t>{41, 44, 45};
    }
    void preferenceSetsTheDays()
    {
        QFETCH(QString, stored);
        QFETCH(int, days);
        QFETCH(QList<std::int64_t>, rows);
        // An empty column means the key is not written at all, rather than written as an empty
        // text. The value must be stored before loaded(), because the page reads it while opening.
        if (!stored.isEmpty())
            QSettings().setValue(WaitingDays::settingsKey, stored);
        // The scripted answer is built for the same number of days, while the request recorded in
        // waitingDays shows what the page really asked for.
        m_repo->waitingAnswer = test::waitingJson(days);
        loaded(owner());
        settled();
        QCOMPARE(m_repo->waitingDays, QList<int>{days});
        QCOMPARE(panel()->days(), days);
        QCOMPARE(rowIds(m_page.get()), rows);
        auto *card = m_page->findChild<QWidget *>(QStringLiteral("waitingCard"));
        QVERIFY(anyContains(labelTexts(card), QString::number(days) + QStringLiteral(" gündür ya da daha uzun")));
    }

    // Opens two pages in turn. An empty list keeps the panel visible with its own text, unlike a
    // list that is not offered; a 500 puts the message inside the panel and leaves the page itself
    // loaded.
    void emptyAndFailedLists()
    {
        m_repo->waitingAnswer = Json{{"days", 7}, {"total", 0}, {"items", Json::array()}};
        loaded(owner());
        QCOMPARE(settled()->state(), WaitingPanel::State::shown);
        QVERIFY(anyContains(labelTexts(panel()), QStringLiteral("Uzun süredir bekleyen iş yok")));

        m_repo->waitingAnswer = test::waitingJson();
        // An answer is scripted as well, and the expected failed state shows that the error wins
        // over it.
        m_repo->waitingError = std::make_exception_ptr(ApiException(
            QStringLiteral("Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin."), 500));
        loaded(owner());
        QCOMPARE(settled()->state(), WaitingPanel::State::failed);
        QVERIFY(panel()->isVisible());
        QVERIFY(anyContains(labelTexts(panel()), QStringLiteral("Sunucuda beklenmeyen bir hata oluştu.")));
        QCOMPARE(m_page->state(), DashboardPage::State::loaded);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (bool dark : {false, true})
            for (int width : {1280, 480})
                QTest::addRow("dashboard-waiting-%s-%d", dark ? "dark" : "light", width) << dark << width;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        // In this answer work 41 is already marked as reminded while 44 still has its button, so
        // the picture shows both kinds of row and the click has something to hit.
        m_repo->waitingAnswer = test::waitingJson(7, true);
        loaded(owner(), width);
        settled();
        // With the notice of a reminder just sent.
        QTest::mouseClick(remindButton(44), Qt::LeftButton);
        QTRY_VERIFY(!noticeText().isEmpty());
        // Waits for the reminder to finish as well as for its notice, so the picture does not
        // catch the panel halfway.
        QTRY_VERIFY(!panel()->isReminding());
        QTest::qWait(50);
        QWidget *card = m_page->findChild<QWidget *>(QStringLiteral("waitingCard"));
        QTRY_VERIFY(card);
        // The whole page, tall enough to show everything at once.
        for (int i = 0; i < 2; ++i) {
            m_page->resize(width, m_page->page()->content()->height() + 48);
            QTest::qWait(50);
        }
        // Guards the narrow layout: at 480 the card may not be wider than the page.
        QVERIFY(card->width() <= width);
        const QImage image = m_page->grab().toImage();
        QVERIFY(!image.isNull());
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png")));
        }
    }
};

QTEST_MAIN(TestWaitingPanel)
#include "test_waiting_panel.moc"
