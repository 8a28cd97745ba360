// The settings page with a fake repository, a scripted print service and a fake start-up entry.
#include "app_repositories.h"
#include "app_sections.h"
#include "core/config/waiting_days.h"
#include "core/format/format.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/settings/presentation/settings_parts.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/panel_shell.h"

#include "fake_settings.h"
#include "support/fake_print_service.h"
#include "support/private_preferences.h"
#include "support/typing.h"
#include "support/widget_probes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;

namespace {

// The defaults describe a printer that is ready but not the system default, so a row spells out
// just what differs. fromUtf8() keeps Turkish letters such as the "ş" in "Fiş" intact.
Printer printer(const char *url, const char *name, bool isDefault = false, bool available = true)
{
    return Printer{QString::fromUtf8(url), QString::fromUtf8(name), isDefault, available};
}

// The answer init() gives the repository before a test. Days come as a number and consent as the
// text "0", two of the forms readingRules() covers. saveSendsSevenKeys() and loadFailure() compare
// against these texts, so a changed value here has to change there too.
const Json fullSettings = Json::parse(R"({
    "firma_adi": "Terzi Gülşen İğne & İplik Atölyesi", "telefon": "0216 555 11 22",
    "adres": "Bağdat Cad. No: 12/3 Kadıköy, İstanbul", "calisma_saatleri": "Hafta içi 09:00–19:00",
    "sms_hazir_sablon": "Sayın {ad}, {fis} numaralı işiniz hazır. {firma}",
    "varsayilan_teslim_gun": 5, "sms_onay_zorunlu": "0"})");

} // namespace

// A fixture around one settings page and the fakes it talks to. A test scripts the fakes first and
// opens the page afterwards, because the page reads settings, printers and the start-up state
// while it opens. The page holds plain pointers to m_setup and m_startup, so it is declared after
// them and destroyed before them.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefs;
    // Shared with the page, so a test can change the scripted answers while the page is open and
    // read back what was saved.
    std::shared_ptr<test::FakeSettingsRepository> m_repository;
    // m_setup works on this very object; the listings and print jobs it causes are counted here.
    std::unique_ptr<test::FakePrintService> m_print;
    std::unique_ptr<ReceiptPrinterSetup> m_setup;
    std::unique_ptr<test::FakeStartup> m_startup;
    std::unique_ptr<SettingsScreen> m_screen;
    // Raised by the sign-out callback handed to the page, so a test sees a request to sign out
    // without a real session behind it.
    int m_logouts = 0;

    // Returns without waiting for the load. loadFailure() needs that: its first load fails, so
    // isLoaded() would not turn true and openLoaded() would use up its whole wait.
    SettingsScreen *open(int width = 1280)
    {
        // Startup and setup are passed as plain pointers and stay owned by the fixture. Assigning
        // here also destroys a page that is still open from an earlier call.
        m_screen = std::make_unique<SettingsScreen>(
            m_repository, [this] { ++m_logouts; }, m_startup.get(), m_setup.get());
        m_screen->resize(width, 1400);
        m_screen->show();
        return m_screen.get();
    }

    // Runs the event loop until the load is done, for at most five seconds. A timeout isn't
    // reported here; the test goes on and fails at its own checks, which is why readingRules()
    // asks isLoaded() again.
    SettingsScreen *openLoaded(int width = 1280)
    {
        open(width);
        [[maybe_unused]] bool ok = QTest::qWaitFor([this] { return m_screen->isLoaded(); }, 5000);
        return m_screen.get();
    }

    // Looks through all descendants of the page by object name. The result is null when the name
    // is unknown or the widget has another type, and most callers use it unchecked, so renaming a
    // widget in the page crashes a test rather than failing a comparison.
    template <typename T = QWidget> T *find(const QString &name) const { return m_screen->findChild<T *>(name); }

    QString shownNotice() const { return test::shownNotice(m_screen.get()); }

    // The texts of the printer box from top to bottom. The entry for the Windows default printer
    // comes first, so the first real printer has index 1.
    QStringList printerEntries() const
    {
        auto *box = find<QComboBox>(QStringLiteral("settingsPrinter"));
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
        return entries;
    }

    // Types as a user would instead of setting the text, so the field's editing signals fire.
    // Select-all and Delete empty it first; an empty text therefore leaves the field blank. Taking
    // the focus also makes the field that had it before lose it, which is what stores the waiting
    // days.
    static void retype(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        test::typeText(field, text);
    }

private Q_SLOTS:
    // Preferences are pointed at the temporary directory before a test runs, because init() clears
    // QSettings() completely. If the directory can't be made, the check fails here and Qt Test
    // skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        test::keepPreferencesIn(m_prefs.path(), QStringLiteral("LumoraSettingsTest"));
        initLmKit();
    }

    // Qt Test calls this before each data row, not just once per function, so rows can't see each
    // other's fakes or counts.
    void init()
    {
        // Without this, a printer or a number of waiting days stored by one row would still be
        // there for the next.
        QSettings().clear();
        m_repository = std::make_shared<test::FakeSettingsRepository>();
        m_repository->answer = fullSettings;
        m_print = std::make_unique<test::FakePrintService>();
        m_setup = std::make_unique<ReceiptPrinterSetup>(*m_print);
        m_startup = std::make_unique<test::FakeStartup>();
        m_logouts = 0;
    }

    // Runs after a failed test as well. The page has to go while the fakes it points to still
    // exist, since the next init() replaces them.
    void cleanup() { m_screen.reset(); }

    // Each row's answer holds at most one key, so the other columns show what an absent key turns
    // into: an empty name, 3 days and no consent.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("days");
        QTest::addColumn<bool>("consent");
        QTest::newRow("all absent") << QByteArray("{}") << ""
                                    << "3" << false;
        QTest::newRow("days as text") << QByteArray(R"({"varsayilan_teslim_gun": "7"})") << ""
                                      << "7" << false;
        QTest::newRow("days as number") << QByteArray(R"({"varsayilan_teslim_gun": 7})") << ""
                                        << "7" << false;
        // A fraction isn't cut down to 7. It counts as unusable and gives 3, just as "abc" does in
        // the next row.
        QTest::newRow("days 7.5") << QByteArray(R"({"varsayilan_teslim_gun": 7.5})") << ""
                                  << "3" << false;
        QTest::newRow("days abc") << QByteArray(R"({"varsayilan_teslim_gun": "abc"})") << ""
                                  << "3" << false;
        QTest::newRow("consent text 1") << QByteArray(R"({"sms_onay_zorunlu": "1"})") << ""
                                        << "3" << true;
        QTest::newRow("consent number 1") << QByteArray(R"({"sms_onay_zorunlu": 1})") << ""
                                          << "3" << true;
        QTest::newRow("consent true") << QByteArray(R"({"sms_onay_zorunlu": true})") << ""
                                      << "3" << true;
        QTest::newRow("consent text 0") << QByteArray(R"({"sms_onay_zorunlu": "0"})") << ""
                                        << "3" << false;
        QTest::newRow("consent number 0") << QByteArray(R"({"sms_onay_zorunlu": 0})") << ""
                                          << "3" << false;
        QTest::newRow("consent false") << QByteArray(R"({"sms_onay_zorunlu": false})") << ""
                                       << "3" << false;
        // The number 12 becomes the text "12" instead of being dropped for having the wrong type.
        QTest::newRow("name as number") << QByteArray(R"({"firma_adi": 12})") << "12"
                                        << "3" << false;
        QTest::newRow("name as text") << QByteArray(R"({"firma_adi": "Usta Terzi"})") << "Usta Terzi"
                                      << "3" << false;
    }

    void readingRules()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, name);
        QFETCH(QString, days);
        QFETCH(bool, consent);
        // Replaces the full answer from init(); it has to happen before the page opens, as opening
        // is what loads.
        m_repository->answer = Json::parse(answer.toStdString());
        openLoaded();
        QVERIFY(m_screen->isLoaded());
        QCOMPARE(find<QLineEdit>(QStringLiteral("settingsName"))->text(), name);
        QCOMPARE(find<QLineEdit>(QStringLiteral("settingsDays"))->text(), days);
        QCOMPARE(find<QCheckBox>(QStringLiteral("settingsConsent"))->isChecked(), consent);
        // A value filled in by a rule isn't input. With "abc" from the server the field shows 3,
        // and the page still has nothing to save.
        QVERIFY(!m_screen->hasUnsavedInput());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("smsTemplate");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<QString>("shown"); // empty: no preview box
        // A shop name of three spaces counts as missing, so {firma} becomes "Lumora". The customer
        // and the receipt number are fixed sample values.
        QTest::newRow("all three, blank shop") << "Sayın {ad}, {fis} hazır. {firma}"
                                               << "   "
                                               << "Önizleme: Sayın Ayşe Yılmaz, 2612-0001 hazır. Lumora";
        QTest::newRow("shop name trimmed") << "{firma}: {fis}"
                                           << "  Usta Terzi  "
                                           << "Önizleme: Usta Terzi: 2612-0001";
        QTest::newRow("every occurrence") << "{ad} {ad} {fis}{fis}"
                                          << "X"
                                          << "Önizleme: Ayşe Yılmaz Ayşe Yılmaz 2612-00012612-0001";
        // Placeholders match exactly, including case and closing brace: {adres} isn't taken for
        // {ad} plus a rest, and {AD} stays as typed.
        QTest::newRow("unknown placeholder stays") << "{adres} {AD}"
                                                   << "X"
                                                   << "Önizleme: {adres} {AD}";
        QTest::newRow("blank template hides it") << "   "
                                                 << "X"
                                                 << "";
    }

    void preview()
    {
        QFETCH(QString, smsTemplate);
        QFETCH(QString, shopName);
        QFETCH(QString, shown);
        // An empty answer leaves the text fields blank, so the preview depends on nothing but what
        // is typed below.
        m_repository->answer = Json::object();
        openLoaded();
        retype(find(QStringLiteral("settingsName")), shopName);
        retype(find(QStringLiteral("settingsTemplate")), smsTemplate);
        auto *label = find<LmLabel>(QStringLiteral("settingsPreview"));
        // isVisibleTo() asks whether the label itself is hidden within the page, so the answer
        // doesn't depend on the page being on screen.
        QCOMPARE(label->isVisibleTo(m_screen.get()), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(label->text(), shown);
        // The counter follows the template.
        bool counterFound = false;
        // The help lines share one object name, so the loop looks for the one that begins with the
        // counter for this template and ends with the placeholder list.
        for (LmLabel *l : m_screen->findChildren<LmLabel *>(QStringLiteral("fieldHelp")))
            counterFound |= l->text().startsWith(smsCounter(smsTemplate))
                && l->text().endsWith(QStringLiteral("{firma} işletme adı"));
        QVERIFY(counterFound);
    }

    void saveSendsSevenKeys()
    {
        openLoaded();
        retype(find(QStringLiteral("settingsName")), QStringLiteral("Usta Terzi"));
        // Days left empty are sent as 3: the comparison below expects the number 3, although the
        // loaded value was 5.
        retype(find(QStringLiteral("settingsDays")), QString());
        // A click on the row's text ticks the box.
        QWidget *row = find(QStringLiteral("settingsConsentRow"));
        // The point lies 20 pixels in from the right edge at half height, so a row 600 wide and 40
        // high is hit at (580, 20). Consent was loaded as "0" and is sent as "1".
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 20, row->height() / 2));
        QVERIFY(m_screen->hasUnsavedInput());
        // The shortcut goes to the name field, so it has to work while the user is still typing
        // there.
        QTest::keyClick(find(QStringLiteral("settingsName")), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(m_repository->saved.size(), 1);
        // Comparing the dumped text fixes the order of the keys and their types as well as the
        // values: days go out as a number, consent as the text "1". The address, hours and
        // template must come back exactly as loaded.
        QCOMPARE(QString::fromStdString(m_repository->saved.first().toJson().dump()),
                 QStringLiteral(R"({"firma_adi":"Usta Terzi","telefon":"0216 555 11 22",)"
                                R"("adres":"Bağdat Cad. No: 12/3 Kadıköy, İstanbul",)"
                                R"("calisma_saatleri":"Hafta içi 09:00–19:00",)"
                                R"("sms_hazir_sablon":"Sayın {ad}, {fis} numaralı işiniz hazır. {firma}",)"
                                R"("varsayilan_teslim_gun":3,"sms_onay_zorunlu":"1"})"));
        // The fake records the settings before it answers, so a filled list doesn't mean the save
        // is over. The notice does.
        QTRY_COMPARE(shownNotice(), QStringLiteral("Ayarlar kaydedildi."));
        QCOMPARE(m_screen->notice()->tone, LmTone::ok);
        QVERIFY(!m_screen->isSaving());
        // The fields keep what was typed; nothing is left unsaved.
        QCOMPARE(find<QLineEdit>(QStringLiteral("settingsDays"))->text(), QString());
        // The empty days field counts as saved although 3 was sent for it.
        QVERIFY(!m_screen->hasUnsavedInput());
    }

    // The repository's own message replaces the usual one, and its tone comes with it. Nothing was
    // edited here, which shows that an unchanged page can be saved too.
    void saveShowsTheServersNotice()
    {
        m_repository->saveNotice = LmMessage{QStringLiteral("Şablon 160 karakteri aşıyor."), LmTone::warn};
        openLoaded();
        QTest::mouseClick(find(QStringLiteral("saveSettings")), Qt::LeftButton);
        QTRY_COMPARE(shownNotice(), QStringLiteral("Şablon 160 karakteri aşıyor."));
        QCOMPARE(m_screen->notice()->tone, LmTone::warn);
        // Closing it makes no call.
        auto *bar = find<LmNotice>(QStringLiteral("noticeBar"));
        // Takes the first icon button found inside the bar, the one that closes it. A further icon
        // button placed before it would be clicked instead.
        QTest::mouseClick(bar->findChild<LmIconButton *>(), Qt::LeftButton);
        QTRY_COMPARE(shownNotice(), QString());
        QCOMPARE(m_repository->saved.size(), 1);
        // Still 1 from opening the page: neither saving nor closing the notice loads the settings
        // again.
        QCOMPARE(m_repository->loadCalls, 1);
    }

    void saveFailureKeepsTheFields_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("logouts");
        QTest::newRow("refused") << 422 << "Teslim süresi 1 ile 60 gün arasında olmalı." << 0;
        // A 401 on saving shows its message too; only the load signs out.
        QTest::newRow("401") << 401 << "Teslim süresi 1 ile 60 gün arasında olmalı." << 0;
    }

    // The fake throws the same message for both rows, so the status is the sole difference. What
    // was typed must survive, and the button must work again so that the user can correct the
    // value and retry.
    void saveFailureKeepsTheFields()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(int, logouts);
        m_repository->saveError = ApiException(QStringLiteral("Teslim süresi 1 ile 60 gün arasında olmalı."), status);
        openLoaded();
        retype(find(QStringLiteral("settingsDays")), QStringLiteral("99"));
        QTest::mouseClick(find(QStringLiteral("saveSettings")), Qt::LeftButton);
        QTRY_VERIFY(!m_screen->isSaving());
        QTRY_COMPARE(m_logouts, logouts);
        QCOMPARE(shownNotice(), notice);
        if (!notice.isEmpty())
            QCOMPARE(m_screen->notice()->tone, LmTone::err);
        QCOMPARE(find<QLineEdit>(QStringLiteral("settingsDays"))->text(), QStringLiteral("99"));
        // 99 was refused, so it still counts as unsaved input; contrast saveSendsSevenKeys(),
        // where a successful save clears that state.
        QVERIFY(m_screen->hasUnsavedInput());
        QVERIFY(find<LmButton>(QStringLiteral("saveSettings"))->isEnabled());
    }

    // A 500 offers a retry and keeps the session. A 401 means the session is over: one sign-out
    // and no error view.
    void loadFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("errorView");
        QTest::addColumn<int>("logouts");
        QTest::newRow("server error") << 500 << true << 0;
        QTest::newRow("signed out") << 401 << false << 1;
    }

    void loadFailure()
    {
        QFETCH(int, status);
        QFETCH(bool, errorView);
        QFETCH(int, logouts);
        m_repository->loadError = ApiException(QStringLiteral("Sunucu şu an yanıt vermiyor."), status);
        open();
        QTRY_COMPARE(m_repository->loadCalls, 1);
        QTRY_COMPARE(m_logouts, logouts);
        // The error view must exist even while hidden, because the 401 row asks it for its
        // visibility.
        QWidget *failed = find(QStringLiteral("loadFailed"));
        QTRY_COMPARE(failed->isVisible(), errorView);
        const QStringList texts = test::loadFailedTexts(m_screen.get());
        QVERIFY(!m_screen->isLoaded());
        // A signed-out page has nothing to retry, so the 401 row ends here.
        if (!errorView)
            return;
        QVERIFY(texts.contains(QStringLiteral("Ayarlar alınamadı")));
        QVERIFY(texts.contains(QStringLiteral("Sunucu şu an yanıt vermiyor.")));
        // "Tekrar dene" loads again.
        m_repository->loadError.reset();
        // With the error cleared, the fake answers with the full settings from init(), so the name
        // checked below can only come from this second load.
        QTest::mouseClick(failed->findChild<LmButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        QTRY_VERIFY(m_screen->isLoaded());
        QCOMPARE(find<QLineEdit>(QStringLiteral("settingsName"))->text(),
                 QStringLiteral("Terzi Gülşen İğne & İplik Atölyesi"));
    }

    void printerList_data()
    {
        QTest::addColumn<QList<Printer>>("printers");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<bool>("failListing");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("shown");
        const QString automatic = QStringLiteral("Windows varsayılan yazıcısı");
        QTest::newRow("no printers") << QList<Printer>{} << "" << false << QStringList{automatic} << 0;
        // Listed as b, off, a and shown as a, b: sorted by name, with the unavailable one dropped.
        // With nothing stored, entry 0 is shown even though "Fiş Yazıcısı" is the system default.
        QTest::newRow("sorted, unavailable left out")
            << QList<Printer>{printer("ipp://b", "ofis"), printer("ipp://off", "Kapalı", false, false),
                              printer("ipp://a", "Fiş Yazıcısı", true)}
            << "" << false << QStringList{automatic, "Fiş Yazıcısı", "ofis"} << 0;
        // Index 2 because the automatic entry takes index 0 and "Fiş Yazıcısı" index 1.
        QTest::newRow("stored printer shown")
            << QList<Printer>{printer("ipp://a", "Fiş Yazıcısı", true), printer("ipp://b", "Ofis")} << "ipp://b"
            << false << QStringList{automatic, "Fiş Yazıcısı", "Ofis"} << 2;
        QTest::newRow("stored printer gone") << QList<Printer>{printer("ipp://a", "Fiş Yazıcısı", true)} << "ipp://eski"
                                             << false << QStringList{automatic, "Fiş Yazıcısı"} << 0;
        // A stored printer that is offline is left out like any other and the box falls back to
        // entry 0, yet the stored choice stays, so it can be shown again once the printer is back.
        QTest::newRow("stored printer offline")
            << QList<Printer>{printer("ipp://a", "Fiş Yazıcısı", true), printer("ipp://b", "Ofis", false, false)}
            << "ipp://b" << false << QStringList{automatic, "Fiş Yazıcısı"} << 0;
        // When the listing fails, the stored printer isn't offered either, although the scripted
        // list contains it.
        QTest::newRow("listing fails") << QList<Printer>{printer("ipp://a", "Fiş Yazıcısı", true)} << "ipp://a" << true
                                       << QStringList{automatic} << 0;
    }

    void printerList()
    {
        QFETCH(QList<Printer>, printers);
        QFETCH(QString, stored);
        QFETCH(bool, failListing);
        QFETCH(QStringList, entries);
        QFETCH(int, shown);
        // Both must be set before the page opens, since opening makes the single listing call
        // counted below.
        m_print->printerList = printers;
        m_print->failListing = failListing;
        // An empty column leaves the key out altogether. The last comparison covers that case as
        // well, because a missing key reads back as an empty text.
        if (!stored.isEmpty())
            QSettings().setValue(ReceiptPrinterSetup::settingsKey, stored);
        openLoaded();
        QTRY_COMPARE(m_print->listCalls, 1);
        // The list may arrive after the settings have loaded, hence the wait.
        QTRY_COMPARE(printerEntries(), entries);
        QCOMPARE(find<QComboBox>(QStringLiteral("settingsPrinter"))->currentIndex(), shown);
        // Showing never changes what is stored.
        QCOMPARE(QSettings().value(ReceiptPrinterSetup::settingsKey).toString(), stored);
    }

    void choosingAPrinterAppliesAtOnce()
    {
        m_print->printerList = {printer("ipp://a", "Fiş Yazıcısı", true), printer("ipp://b", "Ofis")};
        QSettings().setValue(ReceiptPrinterSetup::settingsKey, QStringLiteral("ipp://eski"));
        openLoaded();
        QTRY_COMPARE(printerEntries().size(), 3);
        auto *box = find<QComboBox>(QStringLiteral("settingsPrinter"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        // Checked without waiting: the choice must already be stored when the key press returns.
        QCOMPARE(m_screen->shownPrinter(), std::optional<QString>(QStringLiteral("ipp://b")));
        QCOMPARE(QSettings().value(ReceiptPrinterSetup::settingsKey).toString(), QStringLiteral("ipp://b"));
        // The first entry removes the choice rather than storing an empty text.
        QTest::keyClick(box, Qt::Key_Home);
        // No value stands for the automatic entry; it isn't an empty address.
        QVERIFY(!m_screen->shownPrinter());
        QVERIFY(!QSettings().contains(ReceiptPrinterSetup::settingsKey));
        QVERIFY(m_repository->saved.isEmpty()); // never part of the save
    }

    // The days after which the start page offers a reminder: stored on leaving the field when the
    // typed number is usable, never part of the save.
    void waitingDays_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kept");
        QTest::newRow("nothing stored, 12 typed") << QString() << "7"
                                                  << "12" << 12;
        QTest::newRow("stored 30, 3 typed") << "30"
                                            << "30"
                                            << "3" << 3;
        // 0 and 400 lie outside what is accepted, while 3, 12 and 365 are kept. After a refusal
        // the field returns to the stored 10.
        QTest::newRow("0 is not kept") << "10"
                                       << "10"
                                       << "0" << 10;
        QTest::newRow("emptied is not kept") << "10"
                                             << "10" << QString() << 10;
        QTest::newRow("400 is not kept") << "10"
                                         << "10"
                                         << "400" << 10;
        // A stored text that isn't a number shows the same 7 as a missing one, and it can be
        // overwritten by a usable number.
        QTest::newRow("stored nonsense reads as 7") << "abc"
                                                    << "7"
                                                    << "365" << 365;
    }
    void waitingDays()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(int, kept);
        if (!stored.isEmpty())
            QSettings().setValue(WaitingDays::settingsKey, stored);
        openLoaded();
        auto *field = find<QLineEdit>(QStringLiteral("settingsWaitingDays"));
        QVERIFY(field);
        QCOMPARE(field->text(), shown);
        retype(field, typed);
        // Leaving the field stores a usable number and shows what is stored.
        find<QLineEdit>(QStringLiteral("settingsName"))->setFocus();
        // Moving the focus to the name field ends the editing. Typing 400 over a stored 10 shows
        // 10 again, so the field doesn't keep a number that isn't in force.
        QTRY_COMPARE(field->text(), QString::number(kept));
        QCOMPARE(WaitingDays::read(), kept);
        // The number is already stored or discarded by now, so it must not hold up leaving the
        // page.
        QVERIFY(!m_screen->hasUnsavedInput());
        QVERIFY(m_repository->saved.isEmpty());
    }

    void testReceipt_data()
    {
        QTest::addColumn<QList<Printer>>("printers");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<LmTone>("tone");
        QTest::addColumn<int>("jobs");
        const QList<Printer> two{printer("ipp://a", "Fiş Yazıcısı", true), printer("ipp://b", "Ofis")};
        // With no scripted answers the fake accepts the job.
        QTest::newRow("printed on the chosen printer")
            << two << QList<bool>{} << "Deneme fişi yazıcıya gönderildi." << LmTone::ok << 1;
        // A refused job was still handed to the printer, so it counts as 1; without a printer no
        // job is made and the count stays 0.
        QTest::newRow("refused") << two << QList<bool>{false} << "Yazdırma yazıcı tarafından iptal edildi."
                                 << LmTone::err << 1;
        QTest::newRow("no printer") << QList<Printer>{} << QList<bool>{} << "Kullanılabilir yazıcı bulunamadı."
                                    << LmTone::err << 0;
    }

    void testReceipt()
    {
        QFETCH(QList<Printer>, printers);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, notice);
        QFETCH(LmTone, tone);
        QFETCH(int, jobs);
        m_print->printerList = printers;
        m_print->answers = answers;
        QSettings().setValue(ReceiptPrinterSetup::settingsKey, QStringLiteral("ipp://b"));
        openLoaded();
        // The shop as typed, not yet saved, is what the sample shows.
        retype(find(QStringLiteral("settingsName")), QStringLiteral("Deneme Terzisi"));
        QTest::mouseClick(find(QStringLiteral("printTestReceipt")), Qt::LeftButton);
        QTRY_COMPARE(shownNotice(), notice);
        QCOMPARE(m_screen->notice()->tone, tone);
        QVERIFY(!m_screen->isPrinting());
        QCOMPARE(m_print->jobs.size(), jobs);
        if (jobs) {
            QCOMPARE(m_print->jobs.first().printer.url, QStringLiteral("ipp://b"));
            QCOMPARE(m_print->jobs.first().name, QStringLiteral("Fiş 2612-0001 - DENEME FİŞİ"));
            QVERIFY(!m_print->jobs.first().pdf.isEmpty());
        }
        // The sample is built from the page's current input, so the typed name shows up although
        // nothing was saved.
        QCOMPARE(SettingsScreen::sampleWork(m_screen->input()).shop.name, QStringLiteral("Deneme Terzisi"));
    }

    // Inside the panel: once the server took the new name, the header and the user card show it;
    // a blank name shows the default.
    void savedNameReachesTheShell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("new name") << QStringLiteral("Usta Terzi Şişli") << QStringLiteral("Usta Terzi Şişli");
        QTest::newRow("blank") << QString() << QStringLiteral("Lumora");
    }
    void savedNameReachesTheShell()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Only the settings repository is filled in, as the settings section is the only one this
        // test opens.
        AppRepositories repositories;
        repositories.settings = m_repository;
        // This name differs from the one in the settings answer, so the checks can tell which of
        // the two the header shows.
        const AuthUser owner = AuthUser::fromJson(
            Json{{"id", 1}, {"name", "Selin Aydın"}, {"role", "owner"}, {"business", {{"name", "Eski Terzi"}}}});
        // The shell creates its own settings page, so m_screen stays empty and find() can't be
        // used in this test; widgets are looked up through the shell or its page.
        PanelShell shell(
            owner, &repositories, nullptr, [] {}, [] {}, standardSections(),
            AppServices{m_print.get(), m_setup.get(), m_startup.get()});
        shell.resize(1280, 900);
        shell.show();
        shell.open(QStringLiteral("ayarlar"));
        auto *screen = qobject_cast<SettingsScreen *>(shell.sectionScreen());
        QVERIFY(screen);
        QTRY_VERIFY(screen->isLoaded());
        auto *header = shell.findChild<LmLabel *>(QStringLiteral("businessName"));
        auto *card = shell.findChild<LmLabel *>(QStringLiteral("userBusiness"));
        // Loading the settings must not touch the header: it still shows the user's business name,
        // not the name just loaded.
        QCOMPARE(header->text(), QStringLiteral("Eski Terzi"));
        retype(screen->findChild<QLineEdit *>(QStringLiteral("settingsName")), typed);
        QCOMPARE(header->text(), QStringLiteral("Eski Terzi")); // nothing before the server has it
        QTest::mouseClick(screen->findChild<LmButton *>(QStringLiteral("saveSettings")), Qt::LeftButton);
        QTRY_COMPARE(m_repository->saved.size(), 1);
        QTRY_COMPARE(header->text(), shown);
        QCOMPARE(card->text(), shown);
        // The shell's user changes along with the labels, so both agree. A blank name gives
        // "Lumora" here too.
        QCOMPARE(shell.user().businessName(), shown);
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QString>("failure"); // empty: the change succeeds
        QTest::addColumn<bool>("after");
        QTest::newRow("switch on") << false << "" << true;
        QTest::newRow("switch off") << true << "" << false;
        // When the change fails, the expected state afterwards equals the one before, in both
        // directions.
        QTest::newRow("writing fails") << false << "Windows açılış kaydı yazılamadı (5)." << false;
        QTest::newRow("removing fails") << true << "Windows açılış kaydı silinemedi (5)." << true;
    }

    void autoStart()
    {
        QFETCH(bool, before);
        QFETCH(QString, failure);
        QFETCH(bool, after);
        m_startup->enabled = before;
        if (!failure.isEmpty())
            m_startup->failWith = failure.toStdString();
        openLoaded();
        auto *toggle = find<SettingsSwitch>(QStringLiteral("settingsAutoStart"));
        // The state is read by a coroutine, so the switch may show it a little after the settings
        // have loaded.
        QTRY_COMPARE(toggle->isChecked(), before);
        // The switch's title, as its row shows it and as it is read out.
        const QString title = QStringLiteral("Windows açılınca Lumora’yı otomatik başlat");
        QCOMPARE(toggle->accessibleName(), title);
        bool shown = false;
        for (LmLabel *label : m_screen->findChildren<LmLabel *>())
            shown = shown || label->text() == title;
        QVERIFY(shown);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!m_screen->isSwitching());
        // One click makes one request, for the opposite of the state before it. A failed change
        // isn't tried again.
        QCOMPARE(m_startup->requests, QList<bool>{!before});
        QTRY_COMPARE(toggle->isChecked(), after);
        // Success shows no notice at all, as the column is empty for those rows.
        QCOMPARE(shownNotice(), failure);
        if (!failure.isEmpty())
            QCOMPARE(m_screen->notice()->tone, LmTone::err);
        QVERIFY(m_repository->saved.isEmpty());
    }

    // Closes the page while a change to the start-up entry is halfway through. The change belongs
    // to the fake, which outlives the page, so it must still finish, and nothing may reach back
    // into the destroyed page.
    void screenClosedWhileSwitching()
    {
        // With a gate set, setEnabled() notes the request and then stops before changing the flag.
        m_startup->gate = std::make_shared<test::Gate>();
        openLoaded();
        auto *toggle = find<SettingsSwitch>(QStringLiteral("settingsAutoStart"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(m_screen->isSwitching());
        QVERIFY(!toggle->isEnabled()); // one change at a time
        m_screen.reset();
        m_startup->gate->open();
        // Opening the gate resumes the change, and this is checked without waiting, so the change
        // must be complete when open() returns.
        QVERIFY(m_startup->enabled);
        QCOMPARE(m_startup->requests, QList<bool>{true});
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("settings-light-1280") << false << 1280;
        QTest::newRow("settings-dark-1280") << true << 1280;
        QTest::newRow("settings-light-460") << false << 460;
        QTest::newRow("settings-dark-460") << true << 460;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The theme is set before the page is built and applies to the whole application, so the
        // test puts light back at the end for whatever runs next.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        m_print->printerList = {printer("ipp://a", "EPSON TM-T20III Fiş Yazıcısı (Tezgâh, USB bağlantılı)", true),
                                printer("ipp://b", "Ofis Lazer")};
        QSettings().setValue(ReceiptPrinterSetup::settingsKey, QStringLiteral("ipp://a"));
        m_startup->enabled = true;
        Json answer = fullSettings;
        answer["sms_onay_zorunlu"] = "1";
        m_repository->answer = answer;
        m_repository->saveNotice = LmMessage{QStringLiteral("Ayarlar kaydedildi."), LmTone::ok};
        openLoaded(width);
        // The narrow layout needs more height: 460 wide gives 2300, 1280 wide gives 1250.
        m_screen->resize(width, width < 600 ? 2300 : 1250);
        // The picture should show the filled printer box, so it waits for the automatic entry and
        // both printers.
        QTRY_COMPARE(printerEntries().size(), 3);
        QTest::mouseClick(find(QStringLiteral("saveSettings")), Qt::LeftButton);
        QTRY_VERIFY(!shownNotice().isEmpty());
        // Gives pending layout and paint events a moment to run before the picture is taken.
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(m_screen.get()));
        applyLmTheme(LmBrightness::light);
    }
};

// Creates the application object the widgets need and runs the slots. The class with Q_OBJECT
// lives in a .cpp file, so its generated moc code has to be included below it.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
