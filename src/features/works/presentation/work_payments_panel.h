#pragma once

#include "core/network/lm_message.h"
#include "features/works/domain/work.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace lumora {

class LmButton;
class LmLabel;
class LmPill;

// The payments of a work: its payment state, the payments taken and the entry of a new one.
// It sends nothing itself: the owner runs the payment and the deletion it asks for.
class WorkPaymentsPanel : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(PaymentMethod method, double amount)> pay;
        std::function<void(const Payment &payment)> deletePayment; // empty: no delete buttons
        std::function<void(const LmMessage &message)> refuse; // the typed amount is not valid
    };

    // From this width the amount, the method and the button stand in one line.
    static constexpr int lineWidth = 480;

    explicit WorkPaymentsPanel(Actions actions, QWidget *parent = nullptr);

    // Shows the work and offers its open amount in the amount field.
    void setWork(const WorkDetail &work);
    void setBusy(bool busy);

    PaymentMethod method() const { return m_method; }
    QString amountText() const;
    // The open amount as typed Turkish text: two decimals with a comma when there are kuruş.
    static QString amountText(double amount);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void pay();
    void renderList();

    Actions m_actions;
    std::optional<WorkDetail> m_work;
    PaymentMethod m_method = PaymentMethod::cash;
    bool m_busy = false;

    LmPill *m_state;
    LmLabel *m_figures;
    QVBoxLayout *m_listSlot;
    QPointer<QWidget> m_list;
    QList<QPointer<QWidget>> m_deleteButtons;
    QWidget *m_entryGap;
    QWidget *m_entry;
    QBoxLayout *m_entryLayout;
    QLineEdit *m_amount;
    QComboBox *m_methodBox;
    LmButton *m_payButton;
    QWidget *m_buttonBox;
};

} // namespace lumora
