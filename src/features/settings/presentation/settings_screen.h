#pragma once

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "core/platform/print_service.h"
#include "features/settings/data/settings_repository.h"
#include "features/settings/domain/business_settings.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace lumora {

class GrowingTextBox;
class LmButton;
class LmField;
class LmLabel;
class LmNotice;
class LmPage;
class LmScreenStates;
class LmScreenTask;
class ReceiptPrinterSetup;
class SettingsSwitch;
class WindowsStartup;
struct WorkDetail;

// The section "ayarlar": the shop's settings kept on the server, saved with "Kaydet", and two
// settings of this computer that apply at once: the receipt printer and starting with the system.
class SettingsScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    // `startup` and `printerSetup` may be null (tests): their controls then stay empty and idle.
    SettingsScreen(std::shared_ptr<SettingsRepository> repository, std::function<void()> onLogout,
                   WindowsStartup *startup, ReceiptPrinterSetup *printerSetup, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The customer name that stands for {ad} in the preview and on the test receipt.
    static inline const QString sampleCustomer = QStringLiteral("Ayşe Yılmaz");
    static inline const QString sampleReceiptNo = QStringLiteral("2612-0001");
    static inline const QString testCopyLabel = QStringLiteral("DENEME FİŞİ");
    // The template with its placeholders filled as the preview shows it.
    static QString preview(const QString &smsTemplate, const QString &shopName);
    // The test receipt for the shop as typed.
    static WorkDetail sampleWork(const BusinessSettings &shop);

    // Told the settings the server accepted with each save (the shell's header shows the name).
    void setOnSaved(std::function<void(const BusinessSettings &)> onSaved) { m_onSaved = std::move(onSaved); }

    bool isLoaded() const { return m_loaded.has_value(); }
    bool isSaving() const;
    bool isPrinting() const { return m_printing; }
    bool isSwitching() const { return m_switching; }
    // The record as the fields hold it now.
    BusinessSettings input() const;
    const std::optional<LmMessage> &notice() const { return m_notice; }
    // The printers offered after the first entry, and the one the drop-down shows (none: the first entry).
    const QList<Printer> &printers() const { return m_printers; }
    std::optional<QString> shownPrinter() const;
    bool autoStartShown() const;

    // Typed changes that were not saved.
    bool hasUnsavedInput() const override;

    void save();

private:
    void load();
    void loadPrinters();
    void fill(const BusinessSettings &settings);
    void setNotice(std::optional<LmMessage> notice);
    void render();
    void updatePreview();
    void choosePrinter(int index);
    QCoro::Task<> readAutoStart();
    QCoro::Task<> switchAutoStart(bool wanted);
    QCoro::Task<> printTestReceipt();

    std::shared_ptr<SettingsRepository> m_repository;
    std::function<void(const BusinessSettings &)> m_onSaved;
    WindowsStartup *m_startup;
    ReceiptPrinterSetup *m_printerSetup;
    LmScreenTask *m_loadTask;
    LmScreenTask *m_saveTask;
    LmScreenTask *m_printersTask;
    std::optional<BusinessSettings> m_loaded; // what the server holds, as last loaded or saved
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;
    QList<Printer> m_printers;
    bool m_printing = false;
    bool m_switching = false;

    LmScreenStates *m_states;
    LmPage *m_page;
    LmNotice *m_noticeBar;
    QWidget *m_noticeBox;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    GrowingTextBox *m_address;
    QLineEdit *m_hours;
    QLineEdit *m_days;
    GrowingTextBox *m_template;
    LmField *m_templateField;
    QWidget *m_previewBox;
    LmLabel *m_preview;
    QCheckBox *m_consent;
    QComboBox *m_printer;
    LmButton *m_testPrint;
    SettingsSwitch *m_autoStart;
    QLineEdit *m_waitingDays;
    LmButton *m_saveButton;
};

} // namespace lumora
