// The SMS screen with a fake repository: counter, sending, notices and the log.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_row_list.h"
#include "core/widgets/lm_widgets.h"
#include "features/sms/presentation/sms_screen.h"

#include "sms/sms_samples.h"
#include "support/fake_sms_repository.h"

#include "support/clicks.h"
#include "support/typing.h"
#include <QDir>
#include <QPlainTextEdit>

#include <QTest>

using namespace lumora;

namespace {

// Builds the answer from JSON rather than field by field, so the parsing rules for absent, null or
// wrongly typed values are tested along with the screen.
SmsOverview overviewOf(const char *json)
{
    return SmsOverview::fromJson(Json::parse(json));
}

} // namespace

// A test prepares the fake repository first and then creates the screen with open() or
// openLoaded(), because the first load uses whatever is set by then. It then acts through mouse
// and key events and reads the result from child widgets found by object name. Loading and sending
// finish later through the event loop, so their results are awaited with the QTRY macros; plain
// checks are for what must already hold.
class TestSmsScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<test::FakeSmsRepository> m_repository;
    // Declared after m_repository, so it is also destroyed first; cleanup() normally empties it
    // before that.
    std::unique_ptr<SmsScreen> m_screen;
    // Counts calls of the sign-out callback given to the screen, so a test can tell one sign-out
    // from none or several.
    int m_logouts = 0;

    // Returns without waiting for the load, which lets a test look at the loading state. A screen
    // from an earlier call is replaced.
    SmsScreen *open(int width = 1280)
    {
        m_screen = std::make_unique<SmsScreen>(m_repository, [this] { ++m_logouts; });
        m_screen->resize(width, 900);
        m_screen->show();
        return m_screen.get();
    }

    SmsScreen *openLoaded(int width = 1280)
    {
        open(width);
        // With a gate set the overview may be held back on purpose, and waiting for it would only
        // use up the time limit.
        if (!m_repository->loadGate) {
            // A load that does not arrive within 5 seconds is not reported here; the caller goes
            // on and its own checks have to notice.
            const bool loaded = QTest::qWaitFor([this] { return m_screen->overview().has_value(); }, 5000);
            Q_UNUSED(loaded);
        }
        return m_screen.get();
    }

    // Looks below the screen by object name and type together. The result is null when no child
    // has the name, and also when the child with that name is not a T.
    template <typename T = QWidget> T *find(const char *name) const
    {
        return m_screen->findChild<T *>(QString::fromLatin1(name));
    }

    QPlainTextEdit *content() const { return find<QPlainTextEdit>("smsContent"); }
    // Reads the help label inside the message field, the text the user sees, so wording and
    // counting are checked together.
    QString counter() const
    {
        return find<LmField>("smsContentField")->findChild<LmLabel *>(QStringLiteral("fieldHelp"))->text();
    }
    // Searches from the window, since the question need not be a child of the screen. Null means
    // that no question is open, and tests use it that way. Ask again after each step instead of
    // keeping the pointer, as the dialog goes away once answered.
    LmDialog *dialog() const { return m_screen->window()->findChild<LmDialog *>(QStringLiteral("confirmDialog")); }
    // A missing bar, a hidden bar and an empty text all give an empty string. Visibility is taken
    // relative to the screen, so a bar that still holds an old message but is hidden counts as no
    // notice.
    QString noticeText() const
    {
        auto *bar = find<LmNotice>("noticeBar");
        return bar && bar->isVisibleTo(m_screen.get()) ? bar->message().text : QString();
    }
    void clickSend() { QTest::mouseClick(find<LmButton>("sendBulk"), Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    // Runs before every data row too, so call counts, sent texts and errors never carry over from
    // one row to the next.
    void init()
    {
        m_repository = std::make_shared<test::FakeSmsRepository>();
        m_repository->answer = overviewOf(test::demoSmsOverview);
        m_logouts = 0;
    }

    // Destroys the screen while its repository still exists; init() replaces the repository only
    // afterwards.
    void cleanup() { m_screen.reset(); }

    // The rows sit on both sides of each limit. Plain text fits 160 characters in one SMS and 153
    // in each part of a longer one: 306 = 2 × 153 gives 2, 307 gives 3. With a letter such as ş, ı
    // or İ the limits are 70 and 67: 134 = 2 × 67 gives 2, 135 gives 3.
    void counterFollowsTyping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString plain = QStringLiteral("a");
        const QString turkish = QStringLiteral("ş");
        QTest::newRow("empty") << QString() << "0 karakter · 1 SMS";
        QTest::newRow("160 plain") << plain.repeated(160) << "160 karakter · 1 SMS";
        QTest::newRow("161 plain") << plain.repeated(161) << "161 karakter · 2 SMS";
        QTest::newRow("306 plain") << plain.repeated(306) << "306 karakter · 2 SMS";
        QTest::newRow("307 plain") << plain.repeated(307) << "307 karakter · 3 SMS";
        QTest::newRow("70 with ş") << turkish + plain.repeated(69) << "70 karakter · 1 SMS";
        QTest::newRow("71 with ş") << turkish + plain.repeated(70) << "71 karakter · 2 SMS";
        QTest::newRow("134 with ı") << QStringLiteral("ı") + plain.repeated(133) << "134 karakter · 2 SMS";
        QTest::newRow("135 with İ") << plain.repeated(134) + QStringLiteral("İ") << "135 karakter · 3 SMS";
        // 53 × 3 + 2 = 161 characters. As plain text that is 2 SMS; if ç, ö or ü brought the lower
        // limits it would be 3, so this row tells the two apart.
        QTest::newRow("ç ö ü stay plain")
            << QStringLiteral("çöü").repeated(53) + plain.repeated(2) << "161 karakter · 2 SMS";
        // The counter takes the text as typed: 2 + 5 + 2 = 9. The question before sending counts
        // the trimmed text instead.
        QTest::newRow("blanks count") << QStringLiteral("  selam  ") << "9 karakter · 1 SMS";
        // 490 characters are typed and 480 remain; 480 / 153 is a little over 3, hence 4 SMS.
        QTest::newRow("cut at 480") << plain.repeated(490) << "480 karakter · 4 SMS";
    }

    void counterFollowsTyping()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        openLoaded();
        content()->setFocus();
        test::typeText(content(), text);
        QCOMPARE(counter(), expected);
        QVERIFY(content()->toPlainText().size() <= SmsScreen::maxLength);
    }

    void tooShortMessageIsRefusedWithoutAsking()
    {
        openLoaded();
        // Ten characters as typed but four once trimmed, so the lower limit of 5 must be applied
        // to the trimmed text.
        test::typeText(content(), QStringLiteral("   abçd   "));
        clickSend();
        // Checked without waiting, because the refusal happens within the click itself and no
        // repository call is involved.
        QCOMPARE(noticeText(), QStringLiteral("Mesaj 5 ile 480 karakter arasında olmalı."));
        QCOMPARE(find<LmNotice>("noticeBar")->message().tone, LmTone::err);
        QVERIFY(!dialog());
        QVERIFY(m_repository->sent.isEmpty());
        // The refused text stays exactly as typed, outer blanks included.
        QCOMPARE(content()->toPlainText(), QStringLiteral("   abçd   "));
    }

    void sendAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void sendAsksFirst()
    {
        QFETCH(bool, confirm);
        openLoaded();
        // 51 characters as typed and 47 without the two blanks at each end. It holds ı and ğ, so
        // the limit for one SMS is 70, and 47 still fits.
        const QString typed = QStringLiteral("  Yarın dükkânımız öğlene kadar kapalı olacaktır.  ");
        test::typeText(content(), typed);
        clickSend();
        QTRY_VERIFY(dialog());
        QCOMPARE(dialog()->findChild<LmLabel *>(QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("Mesaj tüm müşterilere gönderilsin mi?"));
        QVERIFY(dialog()->findChildren<LmLabel *>().size() >= 2);
        const QString expectedMessage = QStringLiteral("128 kişiye gidecek · 47 karakter · 1 SMS");
        bool named = false;
        // Goes through all labels because only the title is looked up by name; the message may be
        // in any of the others.
        for (LmLabel *label : dialog()->findChildren<LmLabel *>())
            named = named || label->text() == expectedMessage;
        QVERIFY2(named, "the question names the recipients and the counter of the trimmed text");
        auto *confirmButton = dialog()->findChild<LmButton *>(QStringLiteral("confirmButton"));
        QCOMPARE(confirmButton->label(), QStringLiteral("Herkese gönder"));
        QCOMPARE(confirmButton->kind(), LmButtonKind::brand);

        QTest::mouseClick(confirm ? confirmButton : dialog()->findChild<LmButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        if (!confirm) {
            // Gives a send started by mistake the time to reach the repository before its absence
            // is checked.
            QTest::qWait(20);
            QVERIFY(m_repository->sent.isEmpty());
            QCOMPARE(content()->toPlainText(), typed);
            return;
        }
        // The first call was the load on opening, the second is the reload after a successful
        // send. Waiting for it also ensures that the send is over before the next checks.
        QTRY_COMPARE(m_repository->overviewCalls, 2);
        // What goes out is the trimmed text, the same one the question counted.
        QCOMPARE(m_repository->sent, QStringList{typed.trimmed()});
        QTRY_COMPARE(noticeText(), QStringLiteral("Mesaj 3 kişiye gönderildi."));
        QCOMPARE(content()->toPlainText(), QString());
        QTRY_VERIFY(!m_screen->isSending());
    }

    // A long message grows the box; once it is sent and the box empties, the box is back to its
    // first size, and the page around it too.
    void boxShrinksBackAfterSending()
    {
        // The narrow width makes lines wrap early, so the long text surely needs more height.
        openLoaded(480);
        // Typing one character and deleting it takes the empty height after an edit, the same way
        // the box becomes empty again later, and not in its untouched state.
        test::typeText(content(), QStringLiteral("x"));
        QTest::keyClick(content(), Qt::Key_Backspace);
        QTest::qWait(20);
        const int empty = content()->height();
        const int field = find<LmField>("smsContentField")->height();
        // Each of the 300 letters becomes "ab ", 900 characters in all, of which the box keeps
        // 480. The blanks give the text places to wrap.
        test::typeText(content(), QString(300, QLatin1Char('a')).replace(QLatin1Char('a'), QStringLiteral("ab ")));
        QTRY_VERIFY(content()->height() > empty);
        clickSend();
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<LmButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(content()->toPlainText(), QString());
        QTRY_VERIFY(!m_screen->isSending());
        // Compared with the measured heights rather than fixed numbers, so the test does not
        // depend on fonts or theme. The field is checked as well, since it could stay tall around
        // a box that has shrunk.
        QTRY_COMPARE(content()->height(), empty);
        QTRY_COMPARE(find<LmField>("smsContentField")->height(), field);
    }

    void doubleClickSendsOnce()
    {
        openLoaded();
        test::typeText(content(), QStringLiteral("Kampanya: tüm tadilatlarda %20 indirim!"));
        // Set before the question is confirmed, because the checks up to open() need the answer to
        // be still out.
        m_repository->sendGate = std::make_shared<test::Gate>();
        // Two quick clicks on the button open one question.
        test::doubleClick(find<LmButton>("sendBulk"));
        QTRY_VERIFY(dialog());
        QCOMPARE(m_screen->window()->findChildren<LmDialog *>(QStringLiteral("confirmDialog")).size(), 1);
        auto *confirmButton = dialog()->findChild<LmButton *>(QStringLiteral("confirmButton"));
        // The second click lands when the question is already answered and must not start another
        // send.
        test::doubleClick(confirmButton);
        QTRY_VERIFY(!dialog());
        QTRY_VERIFY(m_screen->isSending());
        // While the answer is out the button is busy and nothing more goes.
        QVERIFY(!find<LmButton>("sendBulk")->isEnabled());
        clickSend();
        // The keyboard is tried as well as the button, so neither way can start a second send or
        // open a new question.
        QTest::keyClick(content(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_repository->sent.size(), 1);
        QVERIFY(!dialog());
        m_repository->sendGate->open();
        QTRY_VERIFY(!m_screen->isSending());
        // Counted again after the answer, in case a click made while busy was kept and carried out
        // late.
        QCOMPARE(m_repository->sent.size(), 1);
    }

    // Status 0 is not a real status here but marks the row where no answer came; the test turns it
    // into an error without a status.
    void refusedSendKeepsTheText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("422") << 422 << QStringLiteral("Mesaj 5 ile 480 karakter arasında olmalı.");
        QTest::newRow("403") << 403 << QStringLiteral("Bu işlem için yetkiniz yok.");
        QTest::newRow("network") << 0 << apitext::unreachable;
        // A 401 is a refusal like the others here: the red notice, no sign-out.
        QTest::newRow("401") << 401 << apitext::sessionExpired;
    }

    void refusedSendKeepsTheText()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // For 422 this gives status 422 and false as the last argument; for 0 it gives no status
        // and true. Only sendError is set, so the load on opening still succeeds.
        m_repository->sendError = ApiException(message, status ? std::optional<int>(status) : std::nullopt, !status);
        openLoaded();
        const QString typed = QStringLiteral("Salı günü erken kapanıyoruz.");
        test::typeText(content(), typed);
        clickSend();
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<LmButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_COMPARE(noticeText(), message);
        QCOMPARE(find<LmNotice>("noticeBar")->message().tone, LmTone::err);
        // The text is kept as typed so that the user can try again without writing it anew.
        QCOMPARE(content()->toPlainText(), typed);
        QTRY_VERIFY(!m_screen->isSending());
        // Only the load on opening: a refused send changes nothing in the log, so no reload
        // follows.
        QCOMPARE(m_repository->overviewCalls, 1);
        QCOMPARE(m_logouts, 0);
    }

    void noticeCloses()
    {
        openLoaded();
        test::typeText(content(), QStringLiteral("abc"));
        clickSend();
        QVERIFY(!noticeText().isEmpty());
        QTest::mouseClick(find<LmNotice>("noticeBar")->findChild<QAbstractButton *>(QStringLiteral("noticeClose")),
                          Qt::LeftButton);
        // Both sides are checked: the bar is no longer seen, and the screen itself holds no notice
        // that could bring it back.
        QCOMPARE(noticeText(), QString());
        QVERIFY(!m_screen->notice());
    }

    // Only the JSON value true turns the warning on. A missing key counts as false, and so does
    // the text "true".
    void simulatedNoticeOnlyWhenSimulated_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        QTest::newRow("true") << QByteArray(R"({"simulated": true})") << true;
        QTest::newRow("false") << QByteArray(R"({"simulated": false})") << false;
        QTest::newRow("absent") << QByteArray(R"({})") << false;
        QTest::newRow("text true") << QByteArray(R"({"simulated": "true"})") << false;
    }

    void simulatedNoticeOnlyWhenSimulated()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        m_repository->answer = overviewOf(json.constData());
        openLoaded();
        auto *notice = find<LmNotice>("simulatedNotice");
        QCOMPARE(notice->isVisibleTo(m_screen.get()), shown);
        // Tone and text are checked even in rows where the bar is hidden, so they must be set
        // regardless of the answer.
        QCOMPARE(notice->message().tone, LmTone::warn);
        // The warning describes a lasting state, not an event, so the user cannot close it.
        QVERIFY(!notice->hasCloseButton());
        QCOMPARE(notice->message().text,
                 QStringLiteral("SMS sağlayıcısı bağlı değil: mesajlar gönderilmez, yalnızca aşağıdaki kayda "
                                "“simülasyon” olarak yazılır."));
        // Absent recipients count as 0.
        QCOMPARE(find<LmLabel>("recipientsLine")->text(), QStringLiteral("Tüm müşterilere (0 kişi) gönderilir"));
    }

    void logShowsEachEntry()
    {
        openLoaded();
        auto *log = find<LmRowList>("smsLog");
        QVERIFY(log->isVisibleTo(m_screen.get()));
        QVERIFY(!find("smsLogEmpty")->isVisibleTo(m_screen.get()));
        QCOMPARE(log->model()->rowCount(), 4);
        // A row's display text joins its parts with " · ": date, name, type, message and status,
        // numbered 0 to 4 for section().
        const auto row = [log](int r) { return log->model()->index(r, 0).data().toString(); };
        // The sample says 14:05 in UTC and the row shows 14:05, so the time must not be shifted to
        // a local zone.
        QCOMPARE(row(0),
                 QStringLiteral("8 Nis 2026, 14:05 · Gülşen Yıldırımoğlu · Toplu SMS · Bayram süresince 9-11 "
                                "Nisan günleri kapalıyız. İyi bayramlar dileriz! · Simülasyon"));
        QCOMPARE(row(1).section(QStringLiteral(" · "), 2, 2), QStringLiteral("İş hazır"));
        QCOMPARE(row(1).section(QStringLiteral(" · "), 4), QStringLiteral("Gönderildi"));
        // A consent code never shows its text; a blank name shows "—"; an unknown status is simulated.
        QCOMPARE(row(2), QStringLiteral("7 Nis 2026, 09:12 · — · Doğrulama · Doğrulama kodu gönderildi · Hata"));
        // The sample status here is "bekliyor", which has no label of its own.
        QCOMPARE(row(3).section(QStringLiteral(" · "), 4), QStringLiteral("Simülasyon"));
        // All rows in the list's own height; the page scrolls, not the list.
        QCOMPARE(log->height(), 4 * log->rowDelegate()->rowHeight());
        QCOMPARE(find<LmLabel>("recipientsLine")->text(), QStringLiteral("Tüm müşterilere (128 kişi) gönderilir"));
    }

    // The log depends on the width of the page content, not of the window. The content is 64
    // narrower: 884 − 64 = 820 is just wide enough, 883 − 64 = 819 is not.
    void logIsWideFrom820_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("884 gives 820") << 884 << true;
        QTest::newRow("883 gives 819") << 883 << false;
        QTest::newRow("480") << 480 << false;
    }

    void logIsWideFrom820()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        openLoaded(width);
        auto *log = find<LmRowList>("smsLog");
        // Waited for, because the layout may settle only after the screen is shown. The content
        // width comes first, so a failure shows whether the width or the log's choice is off.
        QTRY_COMPARE(m_screen->page()->contentWidth() >= SmsScreen::wideLog, wide);
        QTRY_COMPARE(log->isWide(), wide);
        // Row height is asked from the delegate each time, so the rule of four whole rows is
        // checked in both layouts.
        QCOMPARE(log->height(), 4 * log->rowDelegate()->rowHeight());
        QVERIFY(!log->grab().isNull());
    }

    void emptyLog()
    {
        // A null list counts as an empty one, not as a failed load; recipients without any log are
        // a normal state.
        m_repository->answer = overviewOf(R"({"recipients": 3, "logs": null})");
        openLoaded();
        QVERIFY(!find("smsLog")->isVisibleTo(m_screen.get()));
        QVERIFY(find("smsLogEmpty")->isVisibleTo(m_screen.get()));
    }

    void loadStates()
    {
        m_repository->loadGate = std::make_shared<test::Gate>();
        m_repository->loadError = ApiException(QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 500)."), 500);
        // Not openLoaded(), since the loading indicator must be seen before any answer arrives.
        open();
        QVERIFY(find("loadingIndicator")->isVisibleTo(m_screen.get()));
        m_repository->loadGate->open();
        // Opened first and dropped afterwards: without the pointer nothing could let the waiting
        // load through. The retry and the reload below then run without a gate.
        m_repository->loadGate.reset();
        QTRY_VERIFY(find("loadFailed")->isVisibleTo(m_screen.get()));
        QWidget *failed = find("loadFailed");
        QCOMPARE(failed->findChild<LmLabel *>(QStringLiteral("emptyTitle"))->text(),
                 QStringLiteral("SMS bilgileri alınamadı"));
        QCOMPARE(failed->findChild<LmLabel *>(QStringLiteral("emptyMessage"))->text(),
                 QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 500)."));
        // Retry.
        m_repository->loadError.reset();
        // The error was removed just before, so this second load succeeds.
        QTest::mouseClick(find<LmButton>("retryButton"), Qt::LeftButton);
        QTRY_VERIFY(m_screen->overview().has_value());
        QVERIFY(find("smsLog")->isVisibleTo(m_screen.get()));
        // A failed reload keeps the log.
        m_repository->loadError = ApiException(apitext::unreachable, std::nullopt, true);
        m_screen->page()->refresh();
        // First load, retry and this reload make 3 calls.
        QTRY_COMPARE(m_repository->overviewCalls, 3);
        // The call is counted before its error is handled, so the log is checked only once the
        // reload has ended.
        QTRY_VERIFY(!m_screen->page()->isRefreshing());
        QVERIFY(find("smsLog")->isVisibleTo(m_screen.get()));
        QCOMPARE(find<LmRowList>("smsLog")->model()->rowCount(), 4);
        QCOMPARE(m_logouts, 0);
    }

    void unauthorizedLoadSignsOut()
    {
        m_repository->loadError = ApiException(apitext::sessionExpired, 401);
        open();
        // Unlike a 401 on sending, a 401 on loading signs the user out, and exactly once.
        QTRY_COMPARE(m_logouts, 1);
        // Leaves time for an error view to appear late, as a check for something absent would
        // otherwise pass too early.
        QTest::qWait(20);
        QVERIFY(!find("loadFailed")->isVisibleTo(m_screen.get()));
    }

    void unsentMessageIsUnsavedInput()
    {
        openLoaded();
        QVERIFY(!m_screen->hasUnsavedInput());
        test::typeText(content(), QStringLiteral("Merhaba"));
        QVERIFY(m_screen->hasUnsavedInput());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("sms-light-1280") << false << 1280;
        QTest::newRow("sms-dark-1280") << true << 1280;
        QTest::newRow("sms-light-480") << false << 480;
        QTest::newRow("sms-dark-480") << true << 480;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        openLoaded(width);
        // Taller than the 900 from open(), so that the whole page fits into one picture.
        m_screen->resize(width, 1500);
        test::typeText(content(),
                       QStringLiteral("Değerli müşterimiz, bayram süresince 9-11 Nisan günleri "
                                      "atölyemiz kapalıdır. İyi bayramlar dileriz!"));
        test::typeText(content(), QStringLiteral("x"));
        QTest::keyClick(content(), Qt::Key_Backspace);
        // A notice as after a send.
        m_screen->findChild<LmNotice *>(QStringLiteral("noticeBar"))
            ->setMessage(LmMessage{
                QStringLiteral("Mesaj 128 kişi için simülasyon olarak kaydedildi (SMS sağlayıcısı bağlı değil)."),
                LmTone::info});
        // Nothing is cut: the box above its counter, the wrapped warning and every log row whole.
        const auto bottomOf = [this](QWidget *w) { return w->mapTo(m_screen.get(), QPoint(0, w->height())).y(); };
        // Positions are mapped to the screen, because the widgets compared have different parents
        // and their own coordinates would not match.
        const auto topOf = [this](QWidget *w) { return w->mapTo(m_screen.get(), QPoint(0, 0)).y(); };
        QWidget *box = content();
        QWidget *counter = find<LmField>("smsContentField")->findChild<QWidget *>(QStringLiteral("fieldHelp"));
        QTRY_VERIFY(bottomOf(box) <= topOf(counter));
        auto *warning = find<LmNotice>("simulatedNotice");
        // A wrapped text needs more height the narrower it is; the bar must have at least what it
        // asks for at its present width.
        QTRY_VERIFY(warning->height() >= warning->heightForWidth(warning->width()));
        QWidget *log = find("smsLog");
        QTRY_VERIFY(bottomOf(log) <= bottomOf(find("logPanel")));
        // A log taller than its parent would be cut at the bottom, a shorter one would leave a
        // gap.
        QTRY_COMPARE(log->parentWidget()->height(), log->height());
        const QImage image = m_screen->grab().toImage();
        QVERIFY(!image.isNull());
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        // Without the variable all checks above still run, and only the file is left out.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png")));
        }
        // The theme belongs to the whole application, so it is set back for whatever runs next.
        applyLmTheme(LmBrightness::light);
    }
};

QTEST_MAIN(TestSmsScreen)
#include "test_sms_screen.moc"
