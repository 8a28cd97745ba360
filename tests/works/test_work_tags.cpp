// Garment tags from a work's detail: the "Etiket yazdır" button, the offer right after a work was
// taken in (keyboard included), the question before many tags, failures, and pictures of the offer.

#include "core/platform/print_service.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialog_frame.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/tag_offer_bar.h"
#include "features/works/presentation/work_detail_screen.h"

#include "sample_works.h"
#include "support/fake_auth.h"
#include "support/fake_works.h"

#include <QDir>
#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Holds the fake repository, the print log and the screen under test. The print callback captures
// this Fixture by pointer, so the object must stay at one address while the screen lives. The
// screen is declared last and so is destroyed first, before the repository and the log it works
// with.
struct Fixture
{
    FakeWorksRepository repo;
    QList<WorkDetail> printed;
    bool fail = false;
    std::unique_ptr<WorkDetailScreen> screen;

    Fixture() { repo.work = sampleDetail(); } // 2 + 1 + 1 pieces

    // Builds and shows the screen, then waits until the work has loaded, so callers can click
    // straight away. Changes to repo.work belong before this call, since its id is read here and
    // the loaded work comes from the repository.
    void open(bool offer, int width = 1280, bool withTags = true)
    {
        screen = std::make_unique<WorkDetailScreen>(
            repo, makeUser("owner"), repo.work.id, [](std::optional<QString>) {}, [] {},
            LmMessage{QStringLiteral("İş kaydedildi."), LmTone::ok}, WorkDetailScreen::PrintReceipt{});
        // Without this call the screen has no print operation, the case in which the tag button
        // must stay hidden.
        if (withTags)
            screen->setPrintTags([this](WorkDetail work) -> QCoro::Task<> {
                // Logged before the failure check, so a failed attempt counts in printed too.
                printed << work;
                if (fail)
                    throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
                // The lambda awaits nothing, so this statement is what makes it a coroutine. The
                // throw above is therefore kept in the returned task and reaches whoever awaits
                // it, instead of leaving the call directly.
                co_return;
            });
        if (offer)
            screen->offerTags();
        screen->resize(width, 900);
        screen->show();
        QTRY_VERIFY(screen->work().has_value());
    }

    QWidget *find(const char *name) const { return screen->findChild<QWidget *>(QString::fromLatin1(name)); }
    // Asks whether the widget would show once the screen does, so the state of the window itself
    // plays no part. A missing widget counts as not visible, which lets the tests negate this for
    // both hidden and absent widgets.
    bool visible(const char *name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(screen.get());
    }
};

} // namespace

class TestWorkTags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }
    // The theme is shared by the whole application and the dark picture rows change it, so it is
    // put back after every row.
    void cleanup() { applyLmTheme(LmBrightness::light); }

    void buttonOnlyWithAPrintOperation()
    {
        Fixture f;
        f.open(false, 1280, false);
        QVERIFY(!f.visible("printTags"));
        QVERIFY(!f.visible("tagOffer"));

        Fixture g;
        g.open(false);
        QVERIFY(g.visible("printTags"));
        QVERIFY(!g.visible("tagOffer")); // opened from the list: nothing offered
        QTest::mouseClick(g.find("printTags"), Qt::LeftButton);
        QTRY_COMPARE(g.printed.size(), 1);
        QCOMPARE(g.printed[0].receiptNo, QStringLiteral("2612-0041"));
        // The log entry is written when printing starts, so the end of printing has to be waited
        // for before the notice is checked.
        QTRY_VERIFY(!g.screen->isPrintingTags());
        QCOMPARE(g.screen->notice()->text, QStringLiteral("İş kaydedildi.")); // unchanged on success
    }

    // The screen shows its own advice about the printer, not the text carried by the PrinterError
    // thrown in the fixture.
    void failureShowsThePrinterNotice()
    {
        Fixture f;
        f.fail = true;
        f.open(false);
        QTest::mouseClick(f.find("printTags"), Qt::LeftButton);
        // The screen opens with the "İş kaydedildi." notice already set, so waiting for just any
        // notice would pass at once. The error tone marks the new one.
        QTRY_VERIFY(f.screen->notice() && f.screen->notice()->tone == LmTone::err);
        QCOMPARE(f.screen->notice()->text,
                 QStringLiteral("Etiketler yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu "
                                "bilgisayar bölümünden yazıcıyı seçebilirsiniz."));
        QVERIFY(!f.screen->isPrintingTags());
    }

    // Right after the save: the offer with the count, its print button focused; Enter prints once
    // and the offer goes; "Şimdi değil" puts it off without printing.
    void offerAfterTheSave_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("prints");
        QTest::newRow("Enter") << QStringLiteral("enter") << 1;
        QTest::newRow("Space") << QStringLiteral("space") << 1;
        QTest::newRow("click") << QStringLiteral("click") << 1;
        QTest::newRow("Şimdi değil") << QStringLiteral("later") << 0;
    }
    void offerAfterTheSave()
    {
        QFETCH(QString, answer);
        QFETCH(int, prints);
        Fixture f;
        f.open(true);
        QTRY_VERIFY(f.visible("tagOffer"));
        // The sample work has 2 + 1 + 1 pieces and each piece gets a tag, hence 4.
        QCOMPARE(f.screen->findChild<LmLabel *>(QStringLiteral("tagOfferText"))->text(),
                 QStringLiteral("Parçalara etiket yazdırılsın mı? (4 etiket)"));
        QWidget *print = f.find("tagOfferPrint");
        // A widget reports focus only while its window is active, so the window is activated
        // before the focus check.
        f.screen->activateWindow();
        QTRY_VERIFY(print->hasFocus());
        if (answer == QStringLiteral("enter"))
            QTest::keyClick(print, Qt::Key_Return);
        else if (answer == QStringLiteral("space"))
            QTest::keyClick(print, Qt::Key_Space);
        else if (answer == QStringLiteral("click"))
            QTest::mouseClick(print, Qt::LeftButton);
        else
            QTest::mouseClick(f.find("tagOfferLater"), Qt::LeftButton);
        QTRY_VERIFY(!f.visible("tagOffer"));
        QTRY_VERIFY(!f.screen->isPrintingTags());
        QCOMPARE(f.printed.size(), prints);
        QVERIFY(f.visible("printTags")); // still there for later
    }

    // A failed print leaves the offer open, and the second click on the same button succeeds and
    // closes it. The log then holds 2 entries, one failed and one printed.
    void failedOfferStaysForAnotherTry()
    {
        Fixture f;
        f.fail = true;
        f.open(true);
        QTRY_VERIFY(f.visible("tagOffer"));
        QTest::mouseClick(f.find("tagOfferPrint"), Qt::LeftButton);
        QTRY_VERIFY(f.screen->notice() && f.screen->notice()->tone == LmTone::err);
        QVERIFY(f.visible("tagOffer"));
        f.fail = false;
        QTest::mouseClick(f.find("tagOfferPrint"), Qt::LeftButton);
        QTRY_VERIFY(!f.visible("tagOffer"));
        QCOMPARE(f.printed.size(), 2);
    }

    void manyTagsAreAskedAbout_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Yazdır") << true;
        QTest::newRow("Vazgeç") << false;
    }
    void manyTagsAreAskedAbout()
    {
        QFETCH(bool, confirm);
        Fixture f;
        // One item of 24 pieces replaces the sample's 4, a count the other tests print without a
        // question. It is set before open() so that the screen loads it.
        f.repo.work.items = {WorkItem{QStringLiteral("Düğme dikimi"), 24, 5, std::nullopt}};
        f.open(false);
        QTest::mouseClick(f.find("printTags"), Qt::LeftButton);
        LmDialog *dialog = nullptr;
        // The dialog is looked up from the window, not from the screen, and the assignment runs
        // again on every try until the dialog exists.
        QTRY_VERIFY((dialog = f.screen->window()->findChild<LmDialog *>(QStringLiteral("confirmDialog"))) != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<LmLabel *>(QString(), Qt::FindChildrenRecursively));
        QTest::mouseClick(
            dialog->findChild<QWidget *>(confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton")),
            Qt::LeftButton);
        // After "Vazgeç" there is no event to wait for, and a print started by mistake would show
        // up late. The pause gives it time to reach the log before the count is compared.
        QTest::qWait(50);
        QTRY_VERIFY(!f.screen->isPrintingTags());
        QCOMPARE(f.printed.size(), confirm ? 1 : 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("work-tags-light-1280") << false << 1280;
        QTest::newRow("work-tags-dark-1280") << true << 1280;
        QTest::newRow("work-tags-light-480") << false << 480;
        QTest::newRow("work-tags-dark-480") << true << 480;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        Fixture f;
        f.open(true, width);
        QTRY_VERIFY(f.visible("tagOffer"));
        // The offer's buttons stay inside the bar on a narrow window.
        QWidget *bar = f.find("tagOffer");
        QWidget *print = f.find("tagOfferPrint");
        // Maps the button's right edge into the bar's coordinates: a button 120 wide that starts
        // at 300 ends at 420, and the bar must be at least that wide.
        QVERIFY(print->mapTo(bar, QPoint(print->width(), 0)).x() <= bar->width());
        QTest::qWait(50);
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        // Pictures are written only when the variable names a folder. Without it the rows still
        // check the layout. The row name becomes the file name, as in work-tags-dark-480.png.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(f.screen->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag())
                                          + QStringLiteral(".png")));
        }
    }
};

QTEST_MAIN(TestWorkTags)
#include "test_work_tags.moc"
