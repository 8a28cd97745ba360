#pragma once

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "features/auth/domain/auth_user.h"
#include "features/works/domain/work.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace lumora {

class LmButton;
class LmLabel;
class LmNotice;
class LmPage;
class LmPill;
class LmScreenTask;
class ReceiptPrinterSetup;
class TagOfferBar;
class WorksRepository;
class WorkPaymentsPanel;
struct LmTaskError;

// One work: its header, the status column with the state changes, the items, the payments (with
// "odeme") and the delete button (with "silme"). Every change is one request whose answer replaces
// the work shown and the notice bar; one change runs at a time.
class WorkDetailScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    using PrintReceipt = std::function<QCoro::Task<>(WorkDetail)>;

    // From this content width the status column stands at the right of the items.
    static constexpr int wideWidth = 900;
    // Below this content width the items are listed compactly.
    static constexpr int compactWidth = 560;

    WorkDetailScreen(WorksRepository &repository, AuthUser user, std::int64_t workId,
                     std::function<void(std::optional<QString> message)> onClose, std::function<void()> onLogout,
                     std::optional<LmMessage> notice, PrintReceipt printReceipt, QWidget *parent = nullptr);
    ~WorkDetailScreen() override;

    // The print operation the shell hands in: both copies on the printer the setup resolves.
    // Without a setup every print fails (there is no printer to print on).
    static PrintReceipt receiptPrinter(ReceiptPrinterSetup *setup);

    // "Etiket yazdır": the work's garment tags on the receipt printer; the button shows only with
    // a print operation (the shell hands in TagPdf's).
    void setPrintTags(PrintReceipt printTags);
    static PrintReceipt tagPrinter(ReceiptPrinterSetup *setup);
    // Right after the work was taken in: offers its tags once it is shown (with "Etiket yazdır"
    // focused, so Enter prints them).
    void offerTags();
    bool isPrintingTags() const { return m_printingTags; }

    // Told after every change the server accepted (status, payment, deletion): the shell's counts
    // follow.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    std::int64_t workId() const { return m_workId; }
    const std::optional<WorkDetail> &work() const { return m_work; }
    const std::optional<LmMessage> &notice() const { return m_notice; }
    bool isBusy() const;
    bool isPrinting() const { return m_printing; }
    bool isWide() const { return m_wide; }
    bool isCompact() const { return m_compact; }
    LmPage *page() const { return m_page; }

private:
    void load();
    QCoro::Task<> refresh();
    void showWork(WorkDetail work);
    void run(std::function<QCoro::Task<WorkUpdate>()> action);
    void status(WorkStatus status, bool sms = false);
    // True when the user confirmed the change and the screen is still there to run it.
    QCoro::Task<bool> confirmChange(QString confirmLabel, QString message, QString title);
    QCoro::Task<> cancel();
    QCoro::Task<> remove();
    QCoro::Task<> print();
    QCoro::Task<> printTags();
    void renderTagOffer();
    void pay(PaymentMethod method, double amount);
    QCoro::Task<> deletePayment(Payment payment);

    void changeFailed(const LmTaskError &error);
    void setNotice(std::optional<LmMessage> notice);
    void setBusy(bool busy);
    void applyWidth(int contentWidth);
    void renderState();
    void renderWork();
    void renderFacts();
    void renderActions();
    void renderItems();

    WorksRepository &m_repository;
    AuthUser m_user;
    std::int64_t m_workId;
    std::function<void(std::optional<QString>)> m_onClose;
    std::function<void()> m_onChanged;
    std::function<void()> m_onLogout;
    PrintReceipt m_printReceipt;
    PrintReceipt m_printTags;

    std::optional<WorkDetail> m_work;
    std::optional<QString> m_loadError;
    std::optional<LmMessage> m_notice;
    bool m_sendSms = true;
    bool m_printing = false;
    bool m_printingTags = false;
    bool m_tagOffered = false; // offered after the save, until printed or put off
    bool m_wide = true;
    bool m_compact = false;

    LmScreenTask *m_loadTask;
    LmScreenTask *m_changeTask;

    LmPage *m_page;
    QWidget *m_loading;
    QWidget *m_failure = nullptr;
    QWidget *m_content;

    LmLabel *m_title;
    LmPill *m_statusPill;
    LmLabel *m_subtitle;
    LmButton *m_printButton;
    LmButton *m_tagsButton;
    TagOfferBar *m_tagOffer;
    QWidget *m_tagOfferGap;
    QWidget *m_noticeGap;
    LmNotice *m_noticeBar;
    QWidget *m_busyGap;
    QWidget *m_busyLine;

    QBoxLayout *m_panelsLayout;
    QWidget *m_statusColumn;
    QVBoxLayout *m_itemsSlot;
    QPointer<QWidget> m_items;
    WorkPaymentsPanel *m_payments = nullptr;

    LmLabel *m_due;
    LmLabel *m_days;
    LmLabel *m_readyAt;
    LmLabel *m_deliveredAt;
    QVBoxLayout *m_actionsSlot;
    QPointer<QWidget> m_actions;
    QList<QPointer<QWidget>> m_changeButtons;
    LmLabel *m_smsHint;
    LmButton *m_deleteButton = nullptr;
};

} // namespace lumora
