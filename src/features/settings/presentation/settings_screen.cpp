/*
 * Shows and edits the shop's settings, together with choices that apply at once: the receipt
 * printer, automatic start and the waiting days. The shop's values go in a circle: load() fills
 * the fields and keeps the answer in m_loaded, input() reads the fields back, and save() sends
 * them and makes what was sent the new m_loaded. Until a first load succeeds m_loaded is empty,
 * which blocks saving. The immediate choices never pass through input() or save(). Messages from
 * saving, test printing and a failed switch meet in setNotice(), which calls render().
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/config/waiting_days.h"
#include "core/format/format.h"
#include "core/platform/receipt_printer.h"
#include "core/platform/startup_backend.h"
#include "core/platform/startup_setting.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_states.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/settings/presentation/settings_parts.h"
#include "features/works/domain/work.h"
#include "features/works/presentation/receipt_pdf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kSection = 16; // space between the page's blocks
// Below this content width the test print button goes under the printer choice.
constexpr int kPrinterRowBreak = 560;

// Starts on a line of its own (a line separator: the kit's label breaks there).
const QString templateHelp = QChar(QChar::LineSeparator)
    + QStringLiteral("Kullanılabilir: {ad} müşteri adı · {fis} fiş no · {firma} işletme adı");

// The limit holds for typed, pasted and set text alike, as QLineEdit cuts them all.
QLineEdit *lineEdit(const QString &name, int maxLength)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

// Stacks the parts without gaps or margins, so the space between them has to come from the parts
// themselves. They become children of the returned box, which the caller must place.
QWidget *column(std::initializer_list<QWidget *> parts)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *part : parts)
        layout->addWidget(part);
    return box;
}

// `stored` may name a printer that is not in `available`; no value stands for the system's default
// printer.
struct PrinterChoice
{
    QList<Printer> available;
    std::optional<QString> stored;
};

// Parameters by value: the coroutine outlives the call.
QCoro::Task<PrinterChoice> readPrinters(ReceiptPrinterSetup setup)
{
    QCoro::Task<QList<Printer>> listing = setup.list();
    const QList<Printer> all = co_await std::move(listing);
    PrinterChoice choice;
    for (const Printer &printer : all)
        if (printer.available)
            choice.available << printer;
    // Handed on even when its printer is not in the list; loadPrinters() decides what to show
    // then.
    choice.stored = setup.selectedUrl();
    co_return choice;
}

} // namespace

// Fills the template with sample values. The shop's name goes in last, so a name that itself
// contains "{ad}" stays as typed. A blank name shows as "Lumora".
QString SettingsScreen::preview(const QString &smsTemplate, const QString &shopName)
{
    const QString shop = shopName.trimmed();
    QString text = smsTemplate;
    text.replace(QStringLiteral("{ad}"), sampleCustomer);
    text.replace(QStringLiteral("{fis}"), sampleReceiptNo);
    text.replace(QStringLiteral("{firma}"), shop.isEmpty() ? QStringLiteral("Lumora") : shop);
    return text;
}

// Builds a made-up work for the test receipt from the given shop's details. Nothing is stored or
// sent to the server here.
WorkDetail SettingsScreen::sampleWork(const BusinessSettings &shop)
{
    // Texts of spaces only count as missing, so the receipt gets no value for them instead of a
    // blank one.
    const auto optional = [](const QString &text) -> std::optional<QString> {
        const QString t = text.trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    WorkDetail work;
    work.receiptNo = sampleReceiptNo;
    work.customerName = sampleCustomer;
    work.createdAt = QDateTime::currentDateTime();
    // Midnight at the start of the due day: with 3 days, a test printed on the 10th is due on the
    // 13th.
    work.dueDate = QDateTime(QDate::currentDate().addDays(shop.varsayilanTeslimGun), QTime(0, 0));
    work.items = {WorkItem{QStringLiteral("Paça kısaltma"), 2, 150, std::nullopt},
                  WorkItem{QStringLiteral("Ceket daraltma"), 1, 650, QStringLiteral("Deneme satırı")}};
    // Written by hand and must match the rows above: 2 x 150 + 1 x 650 = 950. With 200 paid, 750
    // is left.
    work.total = 950;
    work.paid = 200;
    if (const auto name = optional(shop.firmaAdi))
        work.shop.name = *name;
    work.shop.address = optional(shop.adres);
    work.shop.phone = optional(shop.telefon);
    work.shop.hours = optional(shop.calismaSaatleri);
    return work;
}

// Builds the page from top to bottom, then starts three separate readings: settings, printers and
// automatic start. `startup` and `printerSetup` may be null, which turns their controls off. They
// are kept as plain pointers and not deleted here, so they must outlive the screen and its running
// coroutines.
SettingsScreen::SettingsScreen(std::shared_ptr<SettingsRepository> repository, std::function<void()> onLogout,
                               WindowsStartup *startup, ReceiptPrinterSetup *printerSetup, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_startup(startup)
    , m_printerSetup(printerSetup)
{
    setObjectName(QStringLiteral("settingsScreen"));
    m_loadTask = new LmScreenTask(this, onLogout, LmScreenTask::Mode::Latest);
    // A refused save, a 401 included, shows its message; only the load signs out.
    m_saveTask = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    m_printersTask = new LmScreenTask(this, {}, LmScreenTask::Mode::Latest);

    m_page = new LmPage;
    // The callback runs load() again, so a failed first load can be repeated from the page.
    m_states = new LmScreenStates(
        QStringLiteral("Ayarlar alınamadı"), [this] { load(); }, m_page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_states);

    // 1. The notice, with its space below; hidden while there is nothing to say.
    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    // The bar sits in a box that carries the space below it, so hiding the box removes the gap
    // too.
    m_noticeBox = new QWidget;
    {
        auto *layout = new QVBoxLayout(m_noticeBox);
        layout->setContentsMargins(0, 0, 0, kSection);
        layout->addWidget(m_noticeBar);
    }
    m_page->addWidget(m_noticeBox);

    // 2. The shop, and the defaults with the SMS template.
    m_name = lineEdit(QStringLiteral("settingsName"), 150);
    m_phone = lineEdit(QStringLiteral("settingsPhone"), 25);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = new GrowingTextBox(2, 4, 400);
    m_address->setObjectName(QStringLiteral("settingsAddress"));
    m_hours = lineEdit(QStringLiteral("settingsHours"), 100);
    auto *shopPanel = new LmPanel(
        QStringLiteral("İşletme bilgileri"),
        column({new LmField(QStringLiteral("İşletme adı"), m_name), new LmField(QStringLiteral("Telefon"), m_phone),
                new LmField(QStringLiteral("Adres"), m_address),
                new LmField(QStringLiteral("Çalışma saatleri"), m_hours)}),
        QStringLiteral("Fişte ve SMS’lerde görünür"));
    shopPanel->setObjectName(QStringLiteral("shopPanel"));

    m_days = lineEdit(QStringLiteral("settingsDays"), 2);
    // Limits typing to at most two digits. The empty text is accepted as well, and input() turns
    // it into 3.
    m_days->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), m_days));
    m_days->setInputMethodHints(Qt::ImhDigitsOnly);
    m_template = new GrowingTextBox(3, 6, 400);
    m_template->setObjectName(QStringLiteral("settingsTemplate"));
    // The help starts as the counter of an empty text followed by the placeholders;
    // updatePreview() sets it anew on each change.
    m_templateField
        = new LmField(QStringLiteral("“Hazır” SMS şablonu"), m_template, {}, smsCounter(QString()) + templateHelp);
    m_preview = new LmLabel;
    m_preview->setObjectName(QStringLiteral("settingsPreview"));
    // Holds the frame and the space below it, so that updatePreview() can hide both together.
    m_previewBox = new QWidget;
    {
        auto *frame = new FramedBox(FramedBox::Fill::background, 14);
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->addWidget(m_preview);
        auto *layout = new QVBoxLayout(m_previewBox);
        layout->setContentsMargins(0, 0, 0, 14);
        layout->addWidget(frame);
    }
    m_consent = new QCheckBox;
    m_consent->setObjectName(QStringLiteral("settingsConsent"));
    const QString consentText = QStringLiteral("Yeni müşteri kaydında açık rıza (SMS ya da yazılı) zorunlu olsun");
    // The box itself has no text, as the words stand in a label beside it, so a screen reader
    // needs them here.
    m_consent->setAccessibleName(consentText);
    auto *consentRow = new CheckRow(m_consent, new LmLabel(consentText, LmText::style(14, 400, LmRole::inkSoft)));
    consentRow->setObjectName(QStringLiteral("settingsConsentRow"));
    auto *flowPanel = new LmPanel(QStringLiteral("İş akışı"),
                                  column({new LmField(QStringLiteral("Varsayılan teslim süresi (gün)"), m_days),
                                          m_templateField, m_previewBox, consentRow}),
                                  QStringLiteral("Varsayılanlar ve SMS"));
    flowPanel->setObjectName(QStringLiteral("flowPanel"));
    m_page->addWidget(new LmTwoColumns(shopPanel, flowPanel));
    // The name is watched too, because the template may contain {firma}. Both connections are made
    // after the preview's widgets exist, as the slot uses them.
    connect(m_template, &QPlainTextEdit::textChanged, this, &SettingsScreen::updatePreview);
    connect(m_name, &QLineEdit::textChanged, this, &SettingsScreen::updatePreview);

    // 3. The receipt printer, with a test print beside it.
    m_printer = new ElidedComboBox;
    m_printer->setObjectName(QStringLiteral("settingsPrinter"));
    // Carries no item data, unlike the printers added later, and an empty address is how
    // choosePrinter() and shownPrinter() recognise the default. It must stay at index 0, since
    // loadPrinters() removes what comes after it.
    m_printer->addItem(QStringLiteral("Windows varsayılan yazıcısı"));
    // Long printer names are cut, never widen the page.
    m_printer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_printer->setMinimumContentsLength(12);
    m_printer->view()->setTextElideMode(Qt::ElideRight);
    m_printer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    LmClickCursor::apply(m_printer);
    // activated comes only from a choice by the user, so filling the list or setting the index in
    // code never stores a printer.
    connect(m_printer, &QComboBox::activated, this, &SettingsScreen::choosePrinter);
    m_testPrint = new LmButton(
        QStringLiteral("Deneme fişi yazdır"), QStringLiteral("printer"),
        [this] { QCoro::connect(printTestReceipt(), this, [] {}); }, LmButtonKind::ghost, 44);
    m_testPrint->setObjectName(QStringLiteral("printTestReceipt"));
    auto *printerRow = new QWidget;
    auto *printerLayout = new QBoxLayout(QBoxLayout::LeftToRight, printerRow);
    printerLayout->setContentsMargins(0, 0, 0, 0);
    printerLayout->setSpacing(10);
    printerLayout->addWidget(m_printer, 1);
    printerLayout->addWidget(m_testPrint, 0, Qt::AlignLeft);
    auto *printerField = new LmField(
        QStringLiteral("Yazıcı"), printerRow, {},
        QStringLiteral(
            "Fiş her seferinde yazıcı penceresi açılmadan 2 nüsha basılır: biri müşteri, biri işyeri için."));
    auto *printerPanel
        = new LmPanel(QStringLiteral("Fiş yazıcısı"), printerField, QStringLiteral("Hemen uygulanır, Kaydet gerekmez"));
    printerPanel->setObjectName(QStringLiteral("printerPanel"));
    m_page->addSpacing(kSection);
    m_page->addWidget(printerPanel);
    // At 559 the button stands below the list, at 560 beside it.
    connect(m_page, &LmPage::contentWidthChanged, this, [printerLayout](int width) {
        printerLayout->setDirection(width < kPrinterRowBreak ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    });

    // 4. Starting with the system.
    m_autoStart = new SettingsSwitch;
    m_autoStart->setObjectName(QStringLiteral("settingsAutoStart"));
    const QString autoStartTitle = QStringLiteral("Windows açılınca Lumora’yı otomatik başlat");
    m_autoStart->setAccessibleName(autoStartTitle);
    // The switch has not moved yet at this point; switchAutoStart() moves it once the system has
    // confirmed the new state.
    connect(m_autoStart, &SettingsSwitch::switchRequested, this,
            [this](bool wanted) { QCoro::connect(switchAutoStart(wanted), this, [] {}); });
    auto *switchRow = new QWidget;
    {
        auto *row = new QHBoxLayout(switchRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new LmLabel(autoStartTitle, LmText::style(14, 600, LmRole::ink)));
        texts->addWidget(new LmLabel(QStringLiteral("Oturumunuz açık kaldıysa giriş ekranı gelmeden devam eder."),
                                     LmText::style(13, 400, LmRole::inkMuted)));
        row->addLayout(texts, 1);
        row->addWidget(m_autoStart, 0, Qt::AlignVCenter);
    }
    // How long a ready work waits before the dashboard offers to remind its customer; stored when
    // the field is left with a usable number (so "400" never passes through a stored 40), the
    // stored value shown again otherwise.
    m_waitingDays = lineEdit(QStringLiteral("settingsWaitingDays"), 3);
    // The pattern also accepts an empty text and numbers out of range. This matters because
    // QLineEdit holds back editingFinished for text its validator does not accept, and the handler
    // below has to run to put the stored value back.
    m_waitingDays->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_waitingDays));
    m_waitingDays->setInputMethodHints(Qt::ImhDigitsOnly);
    m_waitingDays->setText(QString::number(WaitingDays::read()));
    connect(m_waitingDays, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int days = m_waitingDays->text().toInt(&ok);
        if (ok && days >= WaitingDays::least && days <= WaitingDays::most)
            WaitingDays::write(days);
        // Read back after a write too, so the field shows the number in its plain form: "007"
        // becomes "7".
        m_waitingDays->setText(QString::number(WaitingDays::read()));
    });
    auto *waitingField = new LmField(
        QStringLiteral("Teslim bekleyen işler için hatırlatma (gün)"), m_waitingDays, {},
        QStringLiteral("Bu kadar gündür hazır bekleyen işler ana sayfada “Hatırlat” düğmesiyle listelenir (1–365)."));
    waitingField->setObjectName(QStringLiteral("settingsWaitingDaysField"));
    auto *computerBox = new QWidget;
    {
        auto *layout = new QVBoxLayout(computerBox);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kSection);
        layout->addWidget(switchRow);
        layout->addWidget(waitingField);
    }
    // These two controls are not part of BusinessSettings, so they do not count as unsaved input.
    auto *computerPanel
        = new LmPanel(QStringLiteral("Bu bilgisayar"), computerBox, QStringLiteral("Hemen uygulanır, Kaydet gerekmez"));
    computerPanel->setObjectName(QStringLiteral("computerPanel"));
    m_page->addSpacing(kSection);
    m_page->addWidget(computerPanel);

    // 5. The save bar.
    auto *saveBar = new FramedBox(FramedBox::Fill::surface, 18);
    saveBar->setObjectName(QStringLiteral("saveBar"));
    {
        auto *row = new QHBoxLayout(saveBar);
        row->setContentsMargins(20, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(new LmLabel(QStringLiteral("Değişiklikler kaydedilince fişe ve SMS’lere yansır."),
                                   LmText::style(13.5, 400, LmRole::inkMuted)),
                       1, Qt::AlignVCenter);
        m_saveButton = new LmButton(
            QStringLiteral("Kaydet"), QStringLiteral("check"), [this] { save(); }, LmButtonKind::brand, 42);
        m_saveButton->setObjectName(QStringLiteral("saveSettings"));
        row->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    }
    m_page->addSpacing(kSection);
    m_page->addWidget(saveBar);
    m_page->contentLayout()->addStretch(1);

    // The button follows the task itself, so it shows a running save whether the button or the
    // keyboard started it.
    connect(m_saveTask, &LmScreenTask::runningChanged, m_saveButton, &LmButton::setBusy);
    auto *saveKeys = new QShortcut(QKeySequence::Save, this);
    // Works wherever the focus is in the window. The key goes straight to save(), past the
    // button's busy state, so save() has its own checks.
    saveKeys->setContext(Qt::WindowShortcut);
    connect(saveKeys, &QShortcut::activated, this, &SettingsScreen::save);

    // Without a printer setup the list is disabled and the test button loses its action; without a
    // startup object the switch is disabled.
    m_printer->setEnabled(m_printerSetup != nullptr);
    if (!m_printerSetup)
        m_testPrint->setOnPressed({});
    m_autoStart->setEnabled(m_startup != nullptr);

    // Hides the preview box, as the template is still empty, before the page is first rendered.
    updatePreview();
    render();
    load();
    loadPrinters();
    QCoro::connect(readAutoStart(), this, [] {});
}

SettingsScreen::~SettingsScreen() = default;

bool SettingsScreen::isSaving() const
{
    return m_saveTask->isRunning();
}

// Takes the fields as they stand, saved or not. The days go through daysFromText(), so an empty
// field counts as 3.
BusinessSettings SettingsScreen::input() const
{
    BusinessSettings s;
    s.firmaAdi = m_name->text();
    s.telefon = m_phone->text();
    s.adres = m_address->text();
    s.calismaSaatleri = m_hours->text();
    s.smsHazirSablon = m_template->text();
    s.varsayilanTeslimGun = BusinessSettings::daysFromText(m_days->text());
    s.smsOnayZorunlu = m_consent->isChecked();
    return s;
}

bool SettingsScreen::hasUnsavedInput() const
{
    if (!m_loaded)
        return false;
    // Compares what would be sent, not the raw texts: clearing the days field when 3 is stored is
    // no change. Typing something and undoing it by hand is no change either.
    const BusinessSettings now = input();
    return now.toJson() != m_loaded->toJson();
}

std::optional<QString> SettingsScreen::shownPrinter() const
{
    // The first entry has no address and gives no value. The same holds while a stored printer is
    // missing from the list, so this is what is shown, not what is stored.
    const QString url = m_printer->currentData().toString();
    return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}

bool SettingsScreen::autoStartShown() const
{
    return m_autoStart->isChecked();
}

void SettingsScreen::load()
{
    // The call holds its own reference to the repository, so it does not need the screen to reach
    // it.
    m_loadTask->run([repository = m_repository] { return repository->load(); },
                    [this](BusinessSettings settings) {
                        // Must come before the move in the next line, which empties `settings`.
                        fill(settings);
                        m_loaded = std::move(settings);
                        m_error.reset();
                        render();
                    },
                    [this](const LmTaskError &error) {
                        // m_loaded is left alone, so values from an earlier load stay available
                        // after a failed one.
                        m_error = error.message;
                        render();
                    });
}

// Setting the name and the template emits textChanged, so the preview and the counter update
// without a call here.
void SettingsScreen::fill(const BusinessSettings &settings)
{
    m_name->setText(settings.firmaAdi);
    m_phone->setText(settings.telefon);
    m_address->setText(settings.adres);
    m_hours->setText(settings.calismaSaatleri);
    m_days->setText(QString::number(settings.varsayilanTeslimGun));
    m_template->setText(settings.smsHazirSablon);
    m_consent->setChecked(settings.smsOnayZorunlu);
}

void SettingsScreen::loadPrinters()
{
    if (!m_printerSetup)
        return;
    // A failing print system leaves only the first entry: nothing else to show.
    m_printersTask->run([setup = *m_printerSetup] { return readPrinters(setup); },
                        [this](PrinterChoice choice) {
                            m_printers = choice.available;
                            const QSignalBlocker block(m_printer);
                            // Keeps the default entry and drops the printers of an earlier
                            // reading, so loading again adds no duplicates.
                            while (m_printer->count() > 1)
                                m_printer->removeItem(1);
                            int shown = 0;
                            for (const Printer &printer : m_printers) {
                                m_printer->addItem(printer.name, printer.url);
                                m_printer->setItemData(m_printer->count() - 1, printer.name, Qt::ToolTipRole);
                                // With two printers and the second one stored, the count is 3 when
                                // it has been added, so `shown` becomes 2. Without a match it
                                // stays 0.
                                if (choice.stored && printer.url == *choice.stored)
                                    shown = m_printer->count() - 1;
                            }
                            // A stored printer that is gone shows the first entry; the stored
                            // choice stays until the user picks another.
                            m_printer->setCurrentIndex(shown);
                        });
}

// Stores the choice at once. The first entry has no address and is stored as no value, which means
// the system's default printer.
void SettingsScreen::choosePrinter(int index)
{
    if (!m_printerSetup)
        return;
    const QString url = m_printer->itemData(index).toString();
    m_printerSetup->select(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
}

QCoro::Task<> SettingsScreen::readAutoStart()
{
    if (!m_startup)
        co_return;
    // The screen may be closed during the wait. Members may be touched again only after this
    // pointer has been checked.
    QPointer<SettingsScreen> self(this);
    WindowsStartup *startup = m_startup;
    QCoro::Task<bool> reading = startup->isEnabled();
    const bool enabled = co_await std::move(reading);
    // If the user has started a switch meanwhile, this reading may already be out of date, and
    // switchAutoStart() will show the result instead.
    if (!self || m_switching)
        co_return;
    m_autoStart->setChecked(enabled);
}

QCoro::Task<> SettingsScreen::switchAutoStart(bool wanted)
{
    // One change at a time: m_switching is set before the first wait and cleared after the last
    // one, and the switch is disabled in between.
    if (!m_startup || m_switching)
        co_return;
    m_switching = true;
    m_autoStart->setEnabled(false);
    QPointer<SettingsScreen> self(this);
    // A local copy of the pointer, as it is used again after the first wait, when the screen and
    // its members may be gone.
    WindowsStartup *startup = m_startup;
    std::optional<QString> failure;
    bool enabled = m_autoStart->isChecked();
    try {
        QCoro::Task<> changing = startup->setEnabled(wanted);
        co_await std::move(changing);
        // Asks the system for the state instead of trusting `wanted`, so the switch shows what is
        // really set even if the change did not take hold.
        QCoro::Task<bool> reading = startup->isEnabled();
        enabled = co_await std::move(reading);
    } catch (const StartupError &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = unexpectedErrorText;
    }
    // Reached after success and failure alike, since both kinds of exception end in `failure`.
    // With the screen gone there is no control to restore and nowhere to show the message.
    if (!self)
        co_return;
    m_switching = false;
    m_autoStart->setEnabled(true);
    if (failure) {
        setNotice(LmMessage{*failure, LmTone::err}); // the switch keeps its earlier value
        co_return;
    }
    m_autoStart->setChecked(enabled);
}

QCoro::Task<> SettingsScreen::printTestReceipt()
{
    // A second press during a running print is ignored; m_printing is cleared only when the print
    // has ended.
    if (!m_printerSetup || m_printing)
        co_return;
    m_printing = true;
    m_testPrint->setBusy(true);
    QPointer<SettingsScreen> self(this);
    std::optional<QString> failure;
    try {
        // Uses the fields as typed, so the shop's details can be tried on paper before they are
        // saved. The work and the values are read before the wait, while the screen surely exists.
        QCoro::Task<> printing = ReceiptPdf::print(sampleWork(input()), *m_printerSetup, {testCopyLabel});
        co_await std::move(printing);
    } catch (const PrinterError &e) {
        failure = e.message();
    } catch (...) {
        failure = unexpectedErrorText;
    }
    if (!self)
        co_return;
    // Also runs after a failed print, so the button becomes usable again before the message is
    // shown.
    m_printing = false;
    m_testPrint->setBusy(false);
    setNotice(failure ? LmMessage{*failure, LmTone::err}
                      : LmMessage{QStringLiteral("Deneme fişi yazıcıya gönderildi."), LmTone::ok});
}

void SettingsScreen::save()
{
    // Before the first load the fields are still blank, and saving them would overwrite the
    // server's values with blanks. The second test covers the keyboard shortcut during a running
    // save.
    if (!m_loaded || m_saveTask->isRunning())
        return;
    // A copy taken once: the user may go on typing while the call runs. Those later edits differ
    // from `sent`, so hasUnsavedInput() still reports them after the save.
    const BusinessSettings sent = input();
    m_saveTask->run([repository = m_repository, sent] { return repository->save(sent); },
                    [this, sent](LmMessage notice) {
                        m_loaded = sent; // what the server now holds; the fields keep what was typed
                        setNotice(std::move(notice));
                        // Told only after a successful save, and with the values that were sent,
                        // not the ones now in the fields.
                        if (m_onSaved)
                            m_onSaved(sent);
                    },
                    [this](const LmTaskError &error) {
                        setNotice(LmMessage{error.message, LmTone::err});
                    });
}

// No value closes the notice. The order matters: render() makes the box visible first, and only
// then can the page scroll to it.
void SettingsScreen::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    render();
    // Saving happens at the foot of the page, the answer shows at its top: take the user there.
    if (m_notice && m_noticeBox->isVisibleTo(this))
        lmBringIntoView(m_noticeBox);
}

// Runs on each change of the template or the shop's name. A template of spaces only hides the
// preview, while the counter in the help still counts those spaces.
void SettingsScreen::updatePreview()
{
    const QString text = m_template->text();
    m_templateField->setHelp(smsCounter(text) + templateHelp);
    const bool shown = !text.trimmed().isEmpty();
    m_previewBox->setVisible(shown);
    if (shown)
        m_preview->setSpans({{QStringLiteral("Önizleme: "), LmText::style(12.5, 600, LmRole::inkMuted)},
                             {preview(text, m_name->text()), LmText::style(13, 400, LmRole::inkSoft)}});
}

void SettingsScreen::render()
{
    // When this returns false the notice is not touched; m_notice keeps it for the next render().
    if (!m_states->showFor(m_loaded.has_value(), m_error))
        return;
    // An empty m_notice leaves the old message in the bar, which does no harm as the box around it
    // is hidden in the next step.
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeBox->setVisible(m_notice.has_value());
}

} // namespace lumora
