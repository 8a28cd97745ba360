#pragma once

#include "core/widgets/lm_widgets.h"
#include "features/customers/data/customers_repository.h"

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace lumora {

class LmScreenTask;

// The modal form in which a customer is created or changed; for a new customer it also records
// how the consent to data processing (KVKK) was obtained, by SMS code if chosen. The form checks
// nothing itself: the server accepts what was typed or answers with the message shown on top.
class CustomerForm : public LmDialogFrame
{
    Q_OBJECT
public:
    CustomerForm(QWidget *parent, bool consentRequired, CustomersRepository &repository,
                 std::optional<CustomerDetail> existing);
    ~CustomerForm() override;

    bool isNew() const { return !m_existing; }
    ConsentMethod method() const { return m_method; }
    std::optional<CustomerSaved> result() const { return m_result; }
    // Something was typed that closing would throw away.
    bool hasUnsavedInput() const;
    // Unlocks "Kod gönder" 15 s after each code request ended.
    QTimer *codeLockTimer() const { return m_codeLock; }

    // Esc and a click outside ask first when something typed would be lost; "Vazgeç" and the
    // close button do not.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void save();
    void sendCode();
    void setMethod(ConsentMethod method);
    void setNotice(std::optional<LmMessage> notice);
    void discard();
    QCoro::Task<> askToLeave();

    CustomersRepository &m_repository;
    std::optional<CustomerDetail> m_existing;
    bool m_consentRequired;
    ConsentMethod m_method = ConsentMethod::written;
    std::optional<CustomerSaved> m_result;
    bool m_leaving = false;
    bool m_asking = false;

    LmNotice *m_notice;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_email;
    QPlainTextEdit *m_note;
    QComboBox *m_consent = nullptr;
    QWidget *m_codeField = nullptr;
    QLineEdit *m_code = nullptr;
    LmButton *m_sendCode = nullptr;
    LmButton *m_saveButton;
    QTimer *m_codeLock;
    LmScreenTask *m_saving;
    LmScreenTask *m_sending;
    QString m_initialName, m_initialPhone, m_initialEmail, m_initialNote;
};

// Opens the form over `context`'s window and completes once it closes: the saved customer's id
// and notice, or nothing when it was closed otherwise. `existing`: the customer to change.
QCoro::Task<std::optional<CustomerSaved>> showCustomerForm(QWidget *context, bool consentRequired,
                                                           CustomersRepository &repository,
                                                           std::optional<CustomerDetail> existing = std::nullopt);

} // namespace lumora
