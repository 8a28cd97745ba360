// The work detail screen on a scripted repository: the actions by state and permission, the
// changes and their notices, payments, deletion, failures, and a screen closed mid-request.

#include "core/format/format.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/work_payments_panel.h"
#include "support/fake_auth.h"
#include "support/fake_print_service.h"
#include "support/fake_works.h"
#include "support/private_preferences.h"

#include "sample_works.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using lumora::test::FakeWorksRepository;

// Drives a real work detail screen with simulated clicks and keys against a scripted repository,
// and compares what it then shows and what it sent. A test fills the fixture's repository with a
// work, opens the screen, waits for the load, queues the next answers and then presses a control.
// Requests finish asynchronously, so results are awaited with the QTRY macros, and a gate can hold
// a request open while the busy state is checked or the screen is destroyed. Closing and signing
// out reach the tests through callbacks that the fixture records. Printing runs through a fake
// service that can be held in the same way.
Q_DECLARE_METATYPE(QList<lumora::Printer>)

Q_DECLARE_METATYPE(lumora::WorkStatus)

namespace {

// Expected when a change throws something other than an ApiException. An ApiException brings its
// own text, and that text is what the notice shows.
const QString failedText = QStringLiteral("İşlem tamamlanamadı, lütfen tekrar deneyin.");
// One text for a refused copy, a missing printer and an unreachable print system alike;
// printFailures compares its rows with it.
const QString printFailedText
    = QStringLiteral("Fiş yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu bilgisayar "
                     "bölümünden yazıcıyı seçebilirsiniz.");

// The scripted print service, whose print can be held until the test lets it go on.
class HeldPrintService : public test::FakePrintService
{
public:
    // Read once as a print starts. Clearing it lets later prints through but does not release one
    // already waiting; that takes gate.open().
    bool hold = false;
    test::Gate gate;
    // Counts prints as they enter, before the gate, so a test can see that one is pending while
    // the job list is still empty.
    int started = 0;
    // Tests pass its address to the screen's printing function, so the service has to outlive the
    // screen. They declare the service before the Fixture for that reason: locals are destroyed in
    // reverse order, and the screen goes first.
    ReceiptPrinterSetup setup{*this};

    // The arguments are taken by value so that they live in the coroutine's own frame. References
    // could dangle while the print waits at the gate.
    QCoro::Task<bool> print(Printer printer, PrintJob job) override
    {
        ++started;
        if (hold)
            co_await gate;
        // The base class gets the job after the gate has let it pass, so a held print leaves the
        // recorded jobs untouched and uses up no scripted answer.
        QCoro::Task<bool> printing = FakePrintService::print(std::move(printer), std::move(job));
        const bool printed = co_await std::move(printing);
        co_return printed;
    }
};

// Builds a printer whose address ends in its own name. By default it is available but not the
// system default, so a test names just the flags it is about.
Printer printer(const QString &name, bool isDefault = false, bool available = true)
{
    return Printer{QStringLiteral("ipp://localhost/printers/") + name, name, isDefault, available};
}

// The user that open() falls back on. An owner sees the payments and the delete button, so tests
// that aren't about permissions need no setup for them.
AuthUser owner()
{
    return test::makeUser("owner");
}

// Shows the screen of `repo.work` for `user` at a given width and waits for the work to show.
struct Fixture
{
    // Declared before the screen so that it is destroyed after it; the screen is handed this
    // repository and may have a request waiting in it when it goes.
    FakeWorksRepository repo;
    // Two levels tell three cases apart: the outer one empty means the screen has not asked to
    // close, the inner one empty means it closed without a message, and both set means it closed
    // with one, as after a deletion.
    std::optional<std::optional<QString>> closed;
    int logouts = 0;
    // Held by pointer so that a test can destroy the screen with reset() in the middle of a
    // request, while the repository and the recorded callbacks live on.
    std::unique_ptr<WorkDetailScreen> screen;

    // Set repo.work before calling this, since its id is read here. It returns before the load has
    // been answered, so tests follow it with QTRY_VERIFY(f.shown()), or with a wait for the error
    // state.
    void open(const AuthUser &user = owner(), std::optional<LmMessage> notice = std::nullopt, int width = 1280,
              WorkDetailScreen::PrintReceipt print = {})
    {
        // The callbacks capture this, so a Fixture must stay where it was built once it has been
        // opened; a moved or copied one would leave them writing to the old object.
        screen = std::make_unique<WorkDetailScreen>(
            repo, user, repo.work.id, [this](std::optional<QString> m) { closed = m; }, [this] { ++logouts; }, notice,
            std::move(print));
        screen->resize(width, 900);
        screen->show();
    }

    // The screen's work stays empty until a load succeeds, so this is false both while loading and
    // after a first load that failed.
    bool shown() const { return screen->work().has_value(); }

    // The control of that name on screen (a replaced part may linger, hidden, until deleted).
    template <typename T = QWidget> T *find(const QString &name) const
    {
        const QList<T *> all = screen->findChildren<T *>(name);
        for (T *w : all) {
            // isHidden() is about the widget's own flag, not its parents'. A control inside a
            // hidden panel is still returned here, and visible() is what notices the hidden
            // parent.
            if (!w->isHidden())
                return w;
        }
        // Falls back to a hidden match, so null means that no widget of that name exists at all.
        // deletePaymentAsksFirst relies on this to wait until a removed row is really gone.
        return all.isEmpty() ? nullptr : all.first();
    }

    bool visible(const QString &name) const
    {
        QWidget *w = find(name);
        // Judged relative to the screen: a hidden parent in between makes it false, while the
        // state of the screen's own window plays no part. A missing widget counts as not visible.
        return w && w->isVisibleTo(screen.get());
    }

    void click(const QString &name) const
    {
        // A failed check here records the failure but returns from this helper alone; the calling
        // test carries on with its next line.
        QWidget *w = find(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(w->isEnabled(), qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }

    QString noticeText() const
    {
        auto *bar = find<LmNotice>(QStringLiteral("noticeBar"));
        // A missing bar, a hidden bar and an empty message all give an empty string, so comparing
        // with QString() means that no notice can be read.
        return bar && bar->isVisibleTo(screen.get()) ? bar->message().text : QString();
    }

    // The keys of the status column's actions, top to bottom.
    QStringList actionKeys() const
    {
        QStringList keys;
        QWidget *actions = find(QStringLiteral("statusActions"));
        if (!actions)
            return keys;
        // Goes by the layout and not by the list of children, because the order on screen is part
        // of what is tested. Spacers and nested layouts have no widget and are skipped.
        for (int i = 0; i < actions->layout()->count(); ++i) {
            if (QWidget *w = actions->layout()->itemAt(i)->widget())
                keys << w->objectName();
        }
        return keys;
    }
};

// The open confirmation dialog, or null.
LmDialog *confirmDialog(QWidget *screen)
{
    // The search starts at the window, as the dialog need not be a child of the screen itself. One
    // that has been answered but not yet deleted is no longer visible and counts as closed.
    auto *dialog = screen->window()->findChild<LmDialog *>(QStringLiteral("confirmDialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Waits for the dialog before pressing a button, since it may open some time after the click that
// asks for it. The press is a real mouse click, so the dialog's own handling runs as well.
void answer(QWidget *screen, bool confirm)
{
    QTRY_VERIFY(confirmDialog(screen));
    LmDialog *dialog = confirmDialog(screen);
    QTest::mouseClick(
        dialog->findChild<LmButton *>(confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton")),
        Qt::LeftButton);
}

} // namespace

// Qt Test runs the private slots one after another and feeds a test from the slot of the same name
// ending in _data, once per row. The tests build their own Fixture, so they share no screen or
// repository, just the application's theme and preferences.
class TestWorkDetailScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private Q_SLOTS:
    // Runs once before the tests. The kit has to be set up before the first widget is built, and
    // the preferences go to a temporary directory that is removed along with this object.
    void initTestCase()
    {
        initLmKit();
        QVERIFY(m_settingsDir.isValid());
        test::keepPreferencesIn(m_settingsDir.path());
    }

    void actionsByStateAndPermission_data()
    {
        QTest::addColumn<WorkStatus>("status");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("hint");

        // The staff permissions that matter to this screen's own actions. "ayarlar" is left out on
        // purpose: it decides about the SMS hint and has a row of its own.
        const QStringList all{"isler", "odeme", "silme"};
        // The status is wrapped in WorkStatus(...) because the row takes the type of what is
        // streamed in, and that has to match the column's type; the bare enumerator would not. A
        // permission list of just "owner" stands for the owner role.
        QTest::newRow("in progress, owner") << WorkStatus(WorkStatus::inProgress) << QStringList{"owner"}
                                            << QStringList{"smsCheck", "markReady", "cancelWork"} << true;
        QTest::newRow("ready, owner") << WorkStatus(WorkStatus::ready) << QStringList{"owner"}
                                      << QStringList{"markDelivered", "resendSms", "markInProgress", "cancelWork"}
                                      << true;
        QTest::newRow("delivered, owner")
            << WorkStatus(WorkStatus::delivered) << QStringList{"owner"} << QStringList{"markInProgress"} << false;
        QTest::newRow("cancelled, owner")
            << WorkStatus(WorkStatus::cancelled) << QStringList{"owner"} << QStringList{"markInProgress"} << false;
        // The SMS hint points to Ayarlar: only for those who may open it.
        QTest::newRow("in progress, staff without ayarlar")
            << WorkStatus(WorkStatus::inProgress) << all << QStringList{"smsCheck", "markReady", "cancelWork"} << false;
        QTest::newRow("in progress, staff with ayarlar")
            << WorkStatus(WorkStatus::inProgress) << QStringList{"isler", "ayarlar"}
            << QStringList{"smsCheck", "markReady", "cancelWork"} << true;
        QTest::newRow("ready, works only")
            << WorkStatus(WorkStatus::ready) << QStringList{"isler"}
            << QStringList{"markDelivered", "resendSms", "markInProgress", "cancelWork"} << false;
        // Separates the two permissions: the payments panel shows because of "odeme", but without
        // "silme" neither the work nor payment 7 can be deleted.
        QTest::newRow("delivered, payments without delete")
            << WorkStatus(WorkStatus::delivered) << QStringList{"isler", "odeme"} << QStringList{"markInProgress"}
            << false;
    }

    void actionsByStateAndPermission()
    {
        QFETCH(WorkStatus, status);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, actions);
        QFETCH(bool, hint);
        // The marker from the data rows becomes the role in the JSON below; other lists give a
        // staff user with exactly those permissions.
        const bool isOwner = permissions == QStringList{"owner"};
        std::vector<QByteArray> keys;
        for (const QString &p : permissions)
            keys.push_back(p.toUtf8());
        Json perms = Json::array();
        for (const QByteArray &k : keys)
            perms.push_back(k.constData());
        // The user is built through fromJson, so the reading of role and permissions is tested
        // together with what the screen makes of them.
        const AuthUser user = AuthUser::fromJson(
            Json{{"id", 2}, {"name", "Mert Kılıç"}, {"role", isOwner ? "owner" : "staff"}, {"permissions", perms}});
        const bool money = isOwner || permissions.contains("odeme");
        const bool remove = isOwner || permissions.contains("silme");

        // Both layouts are checked for each row, so an action can't go missing in the narrow one
        // unnoticed. 1280 lies above the limit of 1000 that isWide() is compared with, 480 below
        // it.
        for (const int width : {1280, 480}) {
            Fixture f;
            // Payment 7 is in the work for every row, so a missing deletePayment-7 comes from the
            // permissions and not from an empty list.
            f.repo.work = test::sampleDetail(status, 250,
                                             {test::samplePayment(7, 250, PaymentMethod::cash, "2026-03-05T09:10:00")});
            f.open(user, std::nullopt, width);
            QTRY_VERIFY(f.shown());
            QCOMPARE(f.actionKeys(), actions);
            QCOMPARE(f.visible("smsHint"), hint);
            QCOMPARE(f.visible("deleteWork"), remove);
            QCOMPARE(f.visible("paymentsPanel"), money);
            // Deleting a payment takes both permissions: the row sits in the payments panel, which
            // needs "odeme", and its button needs "silme".
            QCOMPARE(f.visible("deletePayment-7"), money && remove);
            // Prices and the total show to everyone; only the payments need "odeme".
            QVERIFY(f.visible("itemsTotal"));
            QCOMPARE(f.find<LmLabel>("itemsTotal")->text(), para(f.repo.work.total));
            QCOMPARE(f.screen->isWide(), width >= 1000);
        }
    }

    void statusChange_data()
    {
        QTest::addColumn<WorkStatus>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<WorkStatus>("sent");
        QTest::addColumn<bool>("sms");

        QTest::newRow("ready with SMS") << WorkStatus(WorkStatus::inProgress) << "markReady" << false
                                        << WorkStatus(WorkStatus::ready) << true;
        // Same button and same target status as the row above; unticking the box beforehand is the
        // one difference, and it must turn the sms flag to false.
        QTest::newRow("ready without SMS")
            << WorkStatus(WorkStatus::inProgress) << "markReady" << true << WorkStatus(WorkStatus::ready) << false;
        QTest::newRow("delivered") << WorkStatus(WorkStatus::ready) << "markDelivered" << false
                                   << WorkStatus(WorkStatus::delivered) << false;
        // Sending the SMS again is a status change from ready to ready with the flag set, so both
        // from and sent are ready here.
        QTest::newRow("resend SMS") << WorkStatus(WorkStatus::ready) << "resendSms" << false
                                    << WorkStatus(WorkStatus::ready) << true;
        QTest::newRow("ready back") << WorkStatus(WorkStatus::ready) << "markInProgress" << false
                                    << WorkStatus(WorkStatus::inProgress) << false;
        QTest::newRow("delivered back") << WorkStatus(WorkStatus::delivered) << "markInProgress" << false
                                        << WorkStatus(WorkStatus::inProgress) << false;
        QTest::newRow("cancelled back") << WorkStatus(WorkStatus::cancelled) << "markInProgress" << false
                                        << WorkStatus(WorkStatus::inProgress) << false;
    }

    void statusChange()
    {
        QFETCH(WorkStatus, from);
        QFETCH(QString, button);
        QFETCH(bool, untick);
        QFETCH(WorkStatus, sent);
        QFETCH(bool, sms);

        Fixture f;
        f.repo.work = test::sampleDetail(from);
        f.open();
        QTRY_VERIFY(f.shown());
        if (untick) {
            // A click anywhere on the line toggles the box.
            auto *check = f.find<QCheckBox>("smsCheck");
            QVERIFY(check->isChecked());
            // The click position is worked out from the box's size, which is zero until the layout
            // has run.
            QTRY_VERIFY(check->height() > 0); // laid out
            // Four pixels from the right edge at half height, well away from the tick mark on the
            // left, to prove that the whole line reacts.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 4, check->height() / 2));
            QVERIFY(!check->isChecked());
        }
        WorkDetail answered = test::sampleDetail(sent);
        // Queued before the click, because the repository takes its answer from this list when the
        // change request comes in.
        f.repo.answers.append([answered] {
            return WorkUpdate{answered, LmMessage{QStringLiteral("İş güncellendi."), LmTone::ok}};
        });
        // Set after the work has loaded; set earlier, it would hold the load as well and the
        // screen would not get as far as showing a button.
        f.repo.hold = true;
        f.click(button);
        QTRY_COMPARE(f.repo.count("status"), 1);
        // Busy: the line shows, every change is off, a second click sends nothing.
        QVERIFY(f.screen->isBusy());
        QVERIFY(f.visible("busyLine"));
        QVERIFY(!f.find(button)->isEnabled());
        // Printing changes nothing on the server, so it stays available while a change runs.
        QVERIFY(f.find<LmButton>("printReceipt")->isEnabled());
        // Sent directly and not through click(), which insists on an enabled control and would
        // fail the test here.
        QTest::mouseClick(f.find(button), Qt::LeftButton);
        f.repo.gate.open();
        QTRY_VERIFY(!f.screen->isBusy());
        // Counted again after the answer, so that a second request which had merely been waiting
        // behind the first would show up too.
        QCOMPARE(f.repo.count("status"), 1);
        const FakeWorksRepository::Call &call = f.repo.calls.last();
        QCOMPARE(call.id, 41);
        QCOMPARE(call.status, sent);
        QCOMPARE(call.sms, sms);
        QCOMPARE(f.noticeText(), QStringLiteral("İş güncellendi."));
        // The pill shows the status of the work in the answer, which proves that the screen took
        // over the returned work.
        QCOMPARE(f.find<LmPill>("statusPill")->text(), sent.label());
        QVERIFY(!f.visible("busyLine"));
    }

    // A notice belongs to the last thing that happened. The one given at opening must go once a
    // change succeeds with no message of its own; no answer is queued here, so the repository's
    // unscripted reply is used.
    void answerWithoutNoticeClearsTheBar()
    {
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open(owner(), LmMessage{QStringLiteral("İş kaydedildi. Fiş no: 2612-0041"), LmTone::ok});
        QTRY_VERIFY(f.shown());
        QCOMPARE(f.noticeText(), QStringLiteral("İş kaydedildi. Fiş no: 2612-0041"));
        f.click("markReady");
        QTRY_COMPARE(f.repo.count("status"), 1);
        QTRY_VERIFY(!f.screen->isBusy());
        QCOMPARE(f.noticeText(), QString());
    }

    void changeFailures_data()
    {
        // The kinds differ in what is thrown, and the notice follows from that: the first two
        // bring their own text, an unexpected exception gets the general one, and a 401 shows
        // nothing and signs the user out.
        QTest::addColumn<int>("kind"); // 0: server refusal, 1: no answer, 2: unexpected, 3: 401
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("logouts");
        QTest::newRow("refused") << 0 << QStringLiteral("Bu iş teslim edilmiş, değiştirilemez.") << 0;
        QTest::newRow("network") << 1 << QStringLiteral("Sunucuya ulaşılamadı.") << 0;
        QTest::newRow("unexpected") << 2 << failedText << 0;
        QTest::newRow("401") << 3 << QString() << 1;
    }

    void changeFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, notice);
        QFETCH(int, logouts);
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open();
        QTRY_VERIFY(f.shown());
        // The return type is written out because no branch returns a value; left to deduction it
        // would be void and would not fit the list of answers.
        f.repo.answers.append([kind]() -> WorkUpdate {
            switch (kind) {
            case 0:
                throw ApiException(QStringLiteral("Bu iş teslim edilmiş, değiştirilemez."), 409);
            case 1:
                // No status code and a third argument of true mark a request that got no answer,
                // as opposed to a refusal such as the 409 above.
                throw ApiException(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt, true);
            case 2:
                throw std::runtime_error("bozuk yanıt");
            default:
                throw ApiException(QStringLiteral("Oturum süresi doldu."), 401);
            }
        });
        f.click("markReady");
        // Both halves are needed: the screen is not busy before the request starts either, so
        // waiting for that alone could succeed too early.
        QTRY_VERIFY(f.repo.count("status") == 1 && !f.screen->isBusy());
        QCOMPARE(f.noticeText(), notice);
        if (!notice.isEmpty())
            QCOMPARE(f.find<LmNotice>("noticeBar")->message().tone, LmTone::err);
        QCOMPARE(f.logouts, logouts);
        // The work shown stays as it was, and the buttons work again.
        QCOMPARE(f.screen->work()->status, WorkStatus(WorkStatus::inProgress));
        // A failed change must end the busy state as well; otherwise the user could not try again.
        QVERIFY(f.find("markReady")->isEnabled());
    }

    // Cancelling a work goes through a dialog: turning it down sends nothing, confirming sends a
    // status change without an SMS. The work starts as ready, a state in which the SMS could also
    // be resent, so the false flag is worth checking.
    void cancelAsksFirst()
    {
        Fixture f;
        f.repo.work = test::sampleDetail(WorkStatus::ready);
        f.open();
        QTRY_VERIFY(f.shown());
        f.click("cancelWork");
        QTRY_VERIFY(confirmDialog(f.screen.get()));
        auto *dialog = confirmDialog(f.screen.get());
        // The title is compared if the dialog has a label of that name; a dialog without one
        // passes this check.
        QVERIFY(dialog->findChild<LmLabel *>(QStringLiteral("confirmTitle")) == nullptr
                || dialog->findChild<LmLabel *>(QStringLiteral("confirmTitle"))->text()
                    == QStringLiteral("Bu iş iptal edilsin mi?"));
        answer(f.screen.get(), false);
        // Gives a request sent by mistake time to arrive. QTRY_COMPARE with 0 would succeed at
        // once and prove nothing.
        QTest::qWait(20);
        QCOMPARE(f.repo.count("status"), 0);

        f.repo.answers.append([] { return WorkUpdate{test::sampleDetail(WorkStatus::cancelled), std::nullopt}; });
        f.click("cancelWork");
        answer(f.screen.get(), true);
        QTRY_COMPARE(f.repo.count("status"), 1);
        QCOMPARE(f.repo.calls.last().status, WorkStatus(WorkStatus::cancelled));
        QCOMPARE(f.repo.calls.last().sms, false);
        // The buttons are rebuilt from the answer: a cancelled work offers a single action,
        // putting it back in progress.
        QTRY_COMPARE(f.actionKeys(), QStringList{"markInProgress"});
    }

    // Walks one screen through four attempts: turned down in the dialog, refused by the server,
    // failed unexpectedly, and done. Each new attempt also shows that the one before left the
    // screen usable.
    void deleteWork()
    {
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open();
        QTRY_VERIFY(f.shown());
        f.click("deleteWork");
        answer(f.screen.get(), false);
        QTest::qWait(20);
        QCOMPARE(f.repo.count("remove"), 0);

        // Refused: the message, tone err, and the screen usable again.
        f.repo.removeAnswer = [] { throw ApiException(QStringLiteral("Ödemesi olan iş silinemez."), 409); };
        f.click("deleteWork");
        answer(f.screen.get(), true);
        QTRY_COMPARE(f.repo.count("remove"), 1);
        QTRY_COMPARE(f.noticeText(), QStringLiteral("Ödemesi olan iş silinemez."));
        QVERIFY(!f.screen->isBusy());
        // A refused deletion must leave the screen open, since the work still exists.
        QVERIFY(!f.closed);

        f.repo.removeAnswer = [] { throw std::runtime_error("bozuk"); };
        f.click("deleteWork");
        answer(f.screen.get(), true);
        QTRY_COMPARE(f.noticeText(), failedText);
        QVERIFY(f.find("deleteWork")->isEnabled());

        // An empty function stands for success. It has to be cleared by hand, because removeAnswer
        // stays in force until it is replaced, unlike the queued answers.
        f.repo.removeAnswer = {};
        f.click("deleteWork");
        answer(f.screen.get(), true);
        QTRY_VERIFY(f.closed.has_value());
        // The message goes out with the closing and not into this screen's notice bar, which
        // disappears together with the screen.
        QCOMPARE(*f.closed, std::optional<QString>(QStringLiteral("İş silindi.")));
    }

    void backClosesWithoutMessage()
    {
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open();
        QTRY_VERIFY(f.shown());
        f.click("backToWorks");
        // Checked without waiting: going back needs no request, so the callback has to have run by
        // the time the click returns.
        QVERIFY(f.closed.has_value());
        QVERIFY(!f.closed->has_value());
    }

    void firstLoadFails()
    {
        Fixture f;
        f.repo.work = test::sampleDetail();
        // Just the first load is scripted to fail. The retry finds the queue empty and gets
        // repo.work, so the same fixture covers both the error state and the way out of it.
        f.repo.loads.append([]() -> WorkDetail { throw ApiException(QStringLiteral("İş bulunamadı."), 404); });
        f.open();
        QTRY_VERIFY(f.visible("emptyState"));
        QCOMPARE(f.find<LmLabel>("emptyTitle")->text(), QStringLiteral("İş açılamadı"));
        QCOMPARE(f.find<LmLabel>("emptyMessage")->text(), QStringLiteral("İş bulunamadı."));
        QVERIFY(!f.visible("workContent"));
        f.click("retryLoad");
        QTRY_VERIFY(f.shown());
        QVERIFY(f.visible("workContent"));
        QTRY_VERIFY(!f.visible("emptyState"));

        // A refresh that fails keeps the work shown.
        f.repo.loads.append(
            []() -> WorkDetail { throw ApiException(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt, true); });
        f.screen->page()->refresh();
        // The third load: the first failed, the retry succeeded, and this is the refresh. The
        // count alone doesn't say that it has finished, hence the wait on isRefreshing() that
        // follows.
        QTRY_COMPARE(f.repo.count("get"), 3);
        QTRY_VERIFY(!f.screen->page()->isRefreshing());
        QVERIFY(f.visible("workContent"));
        QVERIFY(!f.visible("emptyState"));

        // The error state's other way out.
        Fixture g;
        g.repo.loads.append([]() -> WorkDetail { throw std::runtime_error("bozuk"); });
        g.open();
        QTRY_VERIFY(g.visible("emptyState"));
        // An unexpected error while loading has a different text from failedText, which belongs to
        // changes.
        QCOMPARE(g.find<LmLabel>("emptyMessage")->text(), QStringLiteral("Beklenmeyen bir hata oluştu."));
        g.click("backFromError");
        QVERIFY(g.closed.has_value() && !g.closed->has_value());
    }

    // An expired session calls the logout callback once, and the error state stays hidden, as
    // trying again would not help without a new sign-in.
    void loadWith401SignsOut()
    {
        Fixture f;
        f.repo.loads.append([]() -> WorkDetail { throw ApiException(QStringLiteral("Oturum süresi doldu."), 401); });
        f.open();
        QTRY_COMPARE(f.logouts, 1);
        QVERIFY(!f.visible("emptyState"));
    }

    void daysText_data()
    {
        // Offsets are days from today. An empty text means that the label is not shown, and the
        // weight of 0 in those rows is not compared; a late work is told apart by weight 700
        // instead of 400.
        QTest::addColumn<WorkStatus>("status");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("weight");
        QTest::newRow("today") << WorkStatus(WorkStatus::inProgress) << 0 << "bugün" << 400;
        QTest::newRow("in 3 days") << WorkStatus(WorkStatus::inProgress) << 3 << "3 gün kaldı" << 400;
        QTest::newRow("2 days late") << WorkStatus(WorkStatus::ready) << -2 << "2 gün gecikti" << 700;
        QTest::newRow("delivered, late") << WorkStatus(WorkStatus::delivered) << -2 << "" << 0;
        QTest::newRow("cancelled") << WorkStatus(WorkStatus::cancelled) << 3 << "" << 0;
    }

    void daysText()
    {
        QFETCH(WorkStatus, status);
        QFETCH(int, offset);
        QFETCH(QString, text);
        QFETCH(int, weight);
        Fixture f;
        f.repo.work = test::sampleDetail(status);
        // Due at noon on a day counted from today, so the text has to go by calendar days. At
        // 18:00 a work due in three days is 2 days and 18 hours away, and the label must still say
        // "3 gün kaldı".
        f.repo.work.dueDate = QDateTime(QDate::currentDate().addDays(offset), QTime(12, 0));
        f.open();
        QTRY_VERIFY(f.shown());
        QCOMPARE(f.find<LmLabel>("dueDate")->text(), tarih(f.repo.work.dueDate));
        QCOMPARE(f.visible("dueDays"), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(f.find<LmLabel>("dueDays")->text(), text);
            QCOMPARE(f.find<LmLabel>("dueDays")->textStyle().weight, weight);
        }
    }

    void itemsAndTotal()
    {
        Fixture f;
        f.repo.work = test::sampleDetail();
        // Deliberately different from the items, which come to 2 × 140 = 280, so a total added up
        // on the screen would be caught.
        f.repo.work.total = 300;
        f.repo.work.items = {WorkItem{QStringLiteral("Paça"), 2, 140, std::nullopt}};
        f.open(owner(), std::nullopt, 1280);
        QTRY_VERIFY(f.shown());
        // The server's total, not the sum of the lines.
        QCOMPARE(f.find<LmLabel>("itemsTotal")->text(), QStringLiteral("300 ₺"));
        QVERIFY(!f.screen->isCompact());
        // Where the status column stands against the items, found afresh (parts are replaced).
        auto offset = [&f] {
            // Both corners are mapped to the screen's coordinates, because the two parts may sit
            // in different parents and their own positions could not be compared.
            const QPoint status = f.find("statusColumn")->mapTo(f.screen.get(), QPoint());
            const QPoint items = f.find("itemsPanel")->mapTo(f.screen.get(), QPoint());
            return status - items;
        };
        QTRY_COMPARE(f.find("statusColumn")->width(), 340);
        // Wide: the status column stands to the right of the items at its fixed width of 340.
        QTRY_VERIFY(offset().x() > 0);

        f.screen->resize(480, 900);
        QTRY_VERIFY(f.screen->isCompact());
        // Narrow: the same column has moved below the items and starts at the same left edge. The
        // wait is for the layout, which settles some time after the resize.
        QTRY_VERIFY(offset().y() > 0 && offset().x() == 0);
        QStringList texts;
        for (LmLabel *l : f.find("item-0")->findChildren<LmLabel *>())
            texts << l->text();
        // The line shows quantity and name, the unit price, and the sum of the line, 2 × 140 =
        // 280.
        QCOMPARE(texts, (QStringList{"2 × Paça", "Birim 140 ₺", "280 ₺"}));
    }

    // Payments ---------------------------------------------------------------------------------

    void paymentFigures_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<std::optional<double>>("paid");
        QTest::addColumn<WorkStatus>("status");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("figures");
        QTest::addColumn<QString>("preset"); // empty: no entry line
        // What is left is total minus paid, 1000 − 250 = 750, and the amount field is preset with
        // it, written without the currency sign.
        QTest::newRow("partly paid") << 1000.0 << std::optional<double>(250) << WorkStatus(WorkStatus::inProgress)
                                     << "Kısmi ödeme"
                                     << "ödenen 250 ₺ · kalan 750 ₺"
                                     << "750";
        // Kuruş are shown with two digits once there are some, so 99.9 becomes "99,90" in the
        // figures and in the field, while whole amounts carry no decimals.
        QTest::newRow("unpaid with kuruş")
            << 99.9 << std::optional<double>() << WorkStatus(WorkStatus::inProgress) << "Ödenmedi"
            << "ödenen 0 ₺ · kalan 99,90 ₺"
            << "99,90";
        QTest::newRow("paid") << 500.0 << std::optional<double>(500) << WorkStatus(WorkStatus::delivered) << "Ödendi"
                              << "ödenen 500 ₺ · kalan 0 ₺"
                              << "";
        QTest::newRow("free") << 0.0 << std::optional<double>() << WorkStatus(WorkStatus::ready) << "Ücretsiz"
                              << "ödenen 0 ₺ · kalan 0 ₺"
                              << "";
        // Nothing is owed on a cancelled work: no payment state, nothing left.
        QTest::newRow("cancelled, partly paid")
            << 800.0 << std::optional<double>(100) << WorkStatus(WorkStatus::cancelled) << ""
            << "ödenen 100 ₺ · kalan 0 ₺"
            << "";
        QTest::newRow("cancelled, unpaid")
            << 250.0 << std::optional<double>() << WorkStatus(WorkStatus::cancelled) << ""
            << "ödenen 0 ₺ · kalan 0 ₺"
            << "";
    }

    void paymentFigures()
    {
        QFETCH(double, total);
        QFETCH(std::optional<double>, paid);
        QFETCH(WorkStatus, status);
        QFETCH(QString, pill);
        QFETCH(QString, figures);
        QFETCH(QString, preset);
        Fixture f;
        // Sets the paid sum without any payment records. The figures must therefore come from that
        // sum, and the list says that nothing was taken even in the rows where something is paid.
        f.repo.work = test::sampleDetail(status, paid);
        f.repo.work.total = total;
        f.open();
        QTRY_VERIFY(f.shown());
        QCOMPARE(f.visible("paymentState"), !pill.isEmpty());
        if (!pill.isEmpty())
            QCOMPARE(f.find<LmPill>("paymentState")->text(), pill);
        QCOMPARE(f.find<LmLabel>("paymentFigures")->text(), figures);
        QCOMPARE(f.visible("paymentEntry"), !preset.isEmpty());
        if (!preset.isEmpty())
            QCOMPARE(f.find<QLineEdit>("paymentAmount")->text(), preset);
        QCOMPARE(f.find("paymentList")->findChild<LmLabel *>()->text(), QStringLiteral("Henüz ödeme alınmadı."));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("sent"); // 0: refused
        // Turkish notation: the dot groups thousands and the comma starts the decimals, so
        // "1.250,75" is sent as 1250.75.
        QTest::newRow("turkish") << "1.250,75"
                                 << "1.250,75" << 1250.75;
        QTest::newRow("zero") << "0"
                              << "0" << 0.0;
        QTest::newRow("empty") << ""
                               << "" << 0.0;
        QTest::newRow("lone comma") << ","
                                    << "," << 0.0;
        // Shown differs from typed because the field drops the letters as they are typed; the
        // digits 1, 2 and 5 remain and 125 is sent.
        QTest::newRow("letters dropped") << "1a2b5"
                                         << "125" << 125.0;
        // Four hundred nines lie far beyond the largest double, about 1.8 × 10^308. The amount has
        // to be refused and not sent as infinity.
        QTest::newRow("too large") << QString(400, '9') << QString(400, '9') << 0.0;
    }

    void amounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, sent);
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open();
        QTRY_VERIFY(f.shown());
        auto *field = f.find<QLineEdit>("paymentAmount");
        field->selectAll();
        // The field opens with the amount still owed, so it is emptied first. The separate key
        // press matters for the row that types nothing, which would otherwise leave the preset in
        // place.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        // Return in the field sends the payment just as the button does.
        QTest::keyClick(field, Qt::Key_Return);
        if (sent == 0) {
            QCOMPARE(f.noticeText(), QStringLiteral("Geçerli bir tutar girin."));
            QCOMPARE(f.find<LmNotice>("noticeBar")->message().tone, LmTone::err);
            QTest::qWait(20);
            QCOMPARE(f.repo.count("pay"), 0);
            QCOMPARE(field->text(), shown); // the typed text is kept
        } else {
            QTRY_COMPARE(f.repo.count("pay"), 1);
            QCOMPARE(f.repo.calls.last().amount, sent);
            QCOMPARE(f.repo.calls.last().method, PaymentMethod(PaymentMethod::cash));
        }
    }

    // Takes two payments in a row on one screen. The method and field pointers are kept across
    // both answers, so an update must reuse these two controls and not build new ones.
    void paymentsAreTakenWithTheChosenMethod()
    {
        Fixture f;
        f.repo.work = test::sampleDetail(WorkStatus::ready, 250.5,
                                         {test::samplePayment(7, 250.5, PaymentMethod::cash, "2026-03-05T09:10:00")});
        f.open();
        QTRY_VERIFY(f.shown());
        // The sample's total is 1250.50, and 250.50 of it is paid, which leaves 1000.
        QCOMPARE(f.find<QLineEdit>("paymentAmount")->text(), QStringLiteral("1000"));
        auto *method = f.find<QComboBox>("paymentMethod");
        QCOMPARE(method->currentText(), PaymentMethod(PaymentMethod::cash).label());
        method->setFocus();
        // Chosen by key, as a user would, so that the combo box reports the change in the same way
        // as in real use.
        QTest::keyClick(method, Qt::Key_Down); // the user picks the next one, "Kart"
        QCOMPARE(method->currentText(), PaymentMethod(PaymentMethod::card).label());

        auto *field = f.find<QLineEdit>("paymentAmount");
        field->selectAll();
        QTest::keyClicks(field, "400");
        WorkDetail after
            = test::sampleDetail(WorkStatus::ready, 650.5,
                                 {test::samplePayment(7, 250.5, PaymentMethod::cash, "2026-03-05T09:10:00"),
                                  test::samplePayment(8, 400, PaymentMethod::card, "2026-03-07T16:50:00")});
        f.repo.answers.append([after] {
            return WorkUpdate{after, LmMessage{QStringLiteral("Ödeme alındı."), LmTone::ok}};
        });
        f.click("addPayment");
        QTRY_VERIFY(f.repo.count("pay") == 1 && !f.screen->isBusy());
        QCOMPARE(f.repo.calls.last().amount, 400.0);
        QCOMPARE(f.repo.calls.last().method, PaymentMethod(PaymentMethod::card));
        QCOMPARE(f.noticeText(), QStringLiteral("Ödeme alındı."));
        // The answer raises the paid sum to 650.50, leaving 1250.50 − 650.50 = 600. The preset
        // follows, replacing the 400 that was typed.
        QCOMPARE(f.find<LmLabel>("paymentFigures")->text(), QStringLiteral("ödenen 650,50 ₺ · kalan 600 ₺"));
        QCOMPARE(field->text(), QStringLiteral("600"));
        QTRY_VERIFY(f.visible("payment-8"));

        // The method stays; the payment that completes the work removes the entry line.
        QCOMPARE(method->currentText(), PaymentMethod(PaymentMethod::card).label());
        WorkDetail paid = after;
        // 650.50 + 600 = 1250.50, exactly the total, so nothing is left to pay. The record added
        // below has to match this sum.
        paid.paid = 1250.5;
        paid.payments->append(test::samplePayment(9, 600, PaymentMethod::card, "2026-03-07T16:55:00"));
        f.repo.answers.append([paid] { return WorkUpdate{paid, std::nullopt}; });
        // Nothing is typed this time: the preset of 600 and the method left from the first payment
        // are what must be sent.
        f.click("addPayment");
        QTRY_VERIFY(f.repo.count("pay") == 2 && !f.screen->isBusy());
        QCOMPARE(f.repo.calls.last().method, PaymentMethod(PaymentMethod::card));
        QCOMPARE(f.repo.calls.last().amount, 600.0);
        QCOMPARE(f.find<LmPill>("paymentState")->text(), QStringLiteral("Ödendi"));
        QVERIFY(!f.visible("paymentEntry"));
        // The field is hidden by now but still follows the amount owed, so it doesn't keep the 600
        // that was just paid.
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(f.noticeText(), QString());
    }

    void deletePaymentAsksFirst()
    {
        Fixture f;
        f.repo.work = test::sampleDetail(WorkStatus::ready, 250,
                                         {test::samplePayment(7, 250, PaymentMethod::transfer, "2026-03-05T09:10:00")});
        f.open();
        QTRY_VERIFY(f.shown());
        f.click("deletePayment-7");
        QTRY_VERIFY(confirmDialog(f.screen.get()));
        QStringList texts;
        for (LmLabel *l : confirmDialog(f.screen.get())->findChildren<LmLabel *>())
            texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("Bu ödeme kaydı silinsin mi?")), qPrintable(texts.join('|')));
        // The question repeats amount, method and time, so the user can tell which of several
        // payments is about to go.
        QVERIFY2(texts.contains(QStringLiteral("250 ₺ · Havale / EFT · 5 Mar 2026, 09:10")),
                 qPrintable(texts.join('|')));
        answer(f.screen.get(), false);
        QTest::qWait(20);
        QCOMPARE(f.repo.count("deletePayment"), 0);

        WorkDetail after = test::sampleDetail(WorkStatus::ready, std::nullopt, {});
        f.repo.answers.append([after] {
            return WorkUpdate{after, LmMessage{QStringLiteral("Ödeme silindi."), LmTone::ok}};
        });
        f.click("deletePayment-7");
        answer(f.screen.get(), true);
        QTRY_VERIFY(f.repo.count("deletePayment") == 1 && !f.screen->isBusy());
        QCOMPARE(f.repo.calls.last().paymentId, 7);
        QCOMPARE(f.noticeText(), QStringLiteral("Ödeme silindi."));
        // Waits for the row to be deleted, not just hidden, as find() still returns a hidden one.
        QTRY_VERIFY(!f.find("deletePayment-7"));
        // With no payment left the whole total is owed again, and the entry line offers it.
        QCOMPARE(f.find<QLineEdit>("paymentAmount")->text(), QStringLiteral("1250,50"));
    }

    // Printing -------------------------------------------------------------------------------

    void printsTwoCopiesWithoutADialog()
    {
        HeldPrintService service;
        // The default printer is second on purpose; a screen that simply took the first one would
        // print to the wrong printer.
        service.printerList = {printer("Ofis Lazer"), printer("Fiş Yazıcısı", true)};
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open(owner(), std::nullopt, 1280, WorkDetailScreen::receiptPrinter(&service.setup));
        QTRY_VERIFY(f.shown());
        f.click("printReceipt");
        // One press makes two jobs, the customer's copy first and then the shop's, each with its
        // own job name.
        QTRY_COMPARE(service.jobs.size(), 2);
        QTRY_VERIFY(!f.screen->isPrinting());
        QCOMPARE(service.jobs[0].name, QStringLiteral("Fiş 2612-0041 - MÜŞTERİ NÜSHASI"));
        QCOMPARE(service.jobs[1].name, QStringLiteral("Fiş 2612-0041 - İŞYERİ NÜSHASI"));
        QCOMPARE(service.jobs[0].printer.name, QStringLiteral("Fiş Yazıcısı"));
        QVERIFY(service.jobs[0].pdf.startsWith("%PDF"));
        QCOMPARE(f.noticeText(), QString());
        // Printing goes straight to the printer, so no modal window may be open afterwards.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void printFailures_data()
    {
        QTest::addColumn<QList<Printer>>("printers");
        // The answers are used one per job. A refused first copy stops the run at one job, a
        // refused second one at two; with no usable printer nothing is sent and no answer is
        // needed.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("failListing");
        QTest::addColumn<int>("jobs");
        QTest::newRow("first copy refused") << QList<Printer>{printer("Fiş", true)} << QList<bool>{false} << false << 1;
        QTest::newRow("second copy refused")
            << QList<Printer>{printer("Fiş", true)} << QList<bool>{true, false} << false << 2;
        QTest::newRow("no printer available")
            << QList<Printer>{printer("Fiş", true, false)} << QList<bool>{} << false << 0;
        QTest::newRow("print system unreachable") << QList<Printer>{} << QList<bool>{} << true << 0;
    }

    void printFailures()
    {
        QFETCH(QList<Printer>, printers);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, failListing);
        QFETCH(int, jobs);
        HeldPrintService service;
        // The service is scripted before the screen opens, so it doesn't matter when the printers
        // are listed.
        service.printerList = printers;
        service.answers = answers;
        service.failListing = failListing;
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open(owner(), std::nullopt, 1280, WorkDetailScreen::receiptPrinter(&service.setup));
        QTRY_VERIFY(f.shown());
        f.click("printReceipt");
        QTRY_COMPARE(f.noticeText(), printFailedText);
        QCOMPARE(f.find<LmNotice>("noticeBar")->message().tone, LmTone::err);
        QCOMPARE(service.jobs.size(), jobs);
        QVERIFY(!f.screen->isPrinting());
        QVERIFY(f.find("printReceipt")->isEnabled());
    }

    void aSecondPressWhilePrintingDoesNothing()
    {
        HeldPrintService service;
        service.printerList = {printer("Fiş", true)};
        service.hold = true;
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open(owner(), std::nullopt, 1280, WorkDetailScreen::receiptPrinter(&service.setup));
        QTRY_VERIFY(f.shown());
        // The shortcut works in the active window alone, so the key press below would be lost if
        // the window had not been activated yet.
        QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
        QTest::keyClick(f.screen.get(), Qt::Key_P, Qt::ControlModifier); // Ctrl+P prints too
        QTRY_COMPARE(service.started, 1);
        QVERIFY(f.screen->isPrinting());
        // Clicked directly, whether or not the button is enabled at this moment. What counts is
        // that neither this click nor the shortcut starts another print.
        QTest::mouseClick(f.find("printReceipt"), Qt::LeftButton);
        QTest::keyClick(f.screen.get(), Qt::Key_P, Qt::ControlModifier);
        QTest::qWait(20);
        QCOMPARE(service.started, 1);
        // Cleared before the gate opens, so that the second copy doesn't stop to wait when the
        // first one has gone through.
        service.hold = false;
        service.gate.open();
        QTRY_VERIFY(!f.screen->isPrinting());
        QCOMPARE(service.jobs.size(), 2);
        // Two copies from a single press; the two extra presses have added nothing.
        QCOMPARE(service.started, 2);
        QCOMPARE(f.noticeText(), QString());
    }

    void closedWhilePrinting()
    {
        HeldPrintService service;
        service.printerList = {printer("Fiş", true)};
        service.hold = true;
        // The print ends in failure, the case in which the screen would have to show a notice,
        // although it is gone by then.
        service.answers = {false};
        Fixture f;
        f.repo.work = test::sampleDetail();
        f.open(owner(), std::nullopt, 1280, WorkDetailScreen::receiptPrinter(&service.setup));
        QTRY_VERIFY(f.shown());
        f.click("printReceipt");
        QTRY_COMPARE(service.started, 1);
        f.screen.reset();
        service.hold = false;
        service.gate.open();
        // The copy already started still goes out, but with a refused first copy there is no
        // second. The short wait that follows lets leftover work run, which must not touch the
        // destroyed screen.
        QTRY_COMPARE(service.jobs.size(), 1);
        QTest::qWait(20);
    }

    // Pictures for people to look at: unpaid, partly paid and cancelled, wide and narrow, light
    // and dark.
    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (const char *state : {"unpaid", "partly-paid", "cancelled"}) {
            for (const bool dark : {false, true}) {
                for (const int width : {1280, 480}) {
                    // Three states, two themes and two widths give twelve rows. The row name
                    // becomes the picture's file name, for example work-detail-unpaid-dark-480.
                    QTest::addRow("work-detail-%s-%s-%d", state, dark ? "dark" : "light", width)
                        << QString::fromLatin1(state) << dark << width;
                }
            }
        }
    }

    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The theme applies to the whole application, so it is set before the screen is built and
        // put back to light at the end for the tests that follow.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        Fixture f;
        std::optional<LmMessage> notice;
        if (state == QLatin1String("unpaid")) {
            f.repo.work = test::sampleDetail();
            notice = LmMessage{QStringLiteral("İş kaydedildi. Fiş numarası 2612-0041."), LmTone::ok};
        } else if (state == QLatin1String("partly-paid")) {
            f.repo.work = test::sampleDetail(WorkStatus::ready, 650.5,
                                             {test::samplePayment(7, 250.5, PaymentMethod::cash, "2026-03-05T09:10:00"),
                                              test::samplePayment(8, 400, PaymentMethod::card, "2026-03-07T16:50:00")});
            // Two days late, so that the picture also shows the overdue text.
            f.repo.work.dueDate = QDateTime::currentDateTime().addDays(-2);
        } else {
            f.repo.work
                = test::sampleDetail(WorkStatus::cancelled, 200,
                                     {test::samplePayment(7, 200, PaymentMethod::transfer, "2026-03-05T09:10:00")});
        }
        f.open(owner(), notice, width);
        // The narrow layout stacks its parts and needs about twice the height to fit into one
        // picture.
        f.screen->resize(width, width >= 1000 ? 1060 : 2050);
        QTRY_VERIFY(f.shown());
        QTest::qWait(50);
        QCOMPARE(f.screen->isWide(), width >= 1000);
        const QImage image = f.screen->grab().toImage();
        QVERIFY(!image.isNull());
        // Pictures are written when this variable names a directory, which is created if needed.
        // Without it the test still renders the screen and checks its layout.
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png")));
        }
        applyLmTheme(LmBrightness::light);
    }

    // Lifetime ---------------------------------------------------------------------------------

    void closedWhileAChangeRuns_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("status") << "markReady";
        QTest::newRow("payment") << "addPayment";
        // An empty button name means that the screen is closed during its first load, before there
        // is anything to press.
        QTest::newRow("load") << "";
    }

    void closedWhileAChangeRuns()
    {
        QFETCH(QString, button);
        Fixture f;
        f.repo.work = test::sampleDetail();
        if (button.isEmpty()) {
            // Held before opening, so that the load itself is what waits. In the other branch the
            // load has to finish first, and the hold comes after it.
            f.repo.hold = true;
            f.open();
            QTRY_COMPARE(f.repo.count("get"), 1);
        } else {
            f.open();
            QTRY_VERIFY(f.shown());
            f.repo.hold = true;
            f.click(button);
            // The load and the change. Counting the calls works for both buttons without naming
            // the kind of request.
            QTRY_COMPARE(f.repo.calls.size(), 2);
        }
        // The screen is destroyed while its request waits, and the gate is opened afterwards. The
        // answer then arrives for a screen that no longer exists and must be dropped: neither
        // callback may run.
        f.screen.reset();
        f.repo.gate.open();
        QTest::qWait(20);
        QCOMPARE(f.logouts, 0);
        QVERIFY(!f.closed);
    }
};

// Supplies main() with the application object that widgets need. The generated file is included
// after the class because a class with Q_OBJECT in a source file needs its moc code in the same
// unit.
QTEST_MAIN(TestWorkDetailScreen)
#include "test_work_detail_screen.moc"
