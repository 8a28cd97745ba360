/*
 * Builds the column of controls for one status of a work and reports each press through the
 * handlers; it changes no status itself. The controls are chosen once, so a new status needs a new
 * column. The SMS choice is reported through smsChoice as it changes, so that a rebuilt column can
 * get it back as sendSms. The order of the calls in the switch is the order on screen.
 */
#include "features/works/presentation/work_status_actions.h"

#include "core/widgets/lm_widgets.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace lumora {

namespace {

// A check box whose whole line toggles it, not only the box and its text.
class LineCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

QWidget *workStatusActions(WorkStatus status, bool sendSms, WorkStatusHandlers handlers,
                           QList<QPointer<QWidget>> &changeControls)
{
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("statusActions"));
    auto *l = new QVBoxLayout(actions);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    // Captures by reference, so it must not be kept past this function; the action it is given
    // moves into the button.
    auto button = [&](const QString &text, const QString &icon, LmButtonKind kind, const QString &key,
                      std::function<void()> action) {
        auto *b = new LmButton(text, icon, std::move(action), kind, 42);
        b->setObjectName(key);
        l->addWidget(b);
        changeControls.append(b);
        return b;
    };
    // Copied out so that each button's lambda can hold its own; handlers ends with this call.
    const auto setStatus = handlers.setStatus;
    auto back = [&] {
        button(QStringLiteral("İşleme geri al"), QStringLiteral("refresh"), LmButtonKind::ghost,
               QStringLiteral("markInProgress"), [setStatus] { setStatus(WorkStatus::inProgress, false); });
    };
    auto cancelButton = [&] {
        button(QStringLiteral("İptal et"), QStringLiteral("x"), LmButtonKind::ghost, QStringLiteral("cancelWork"),
               handlers.cancel);
    };
    switch (status.value()) {
    case WorkStatus::inProgress: {
        auto *check = new LineCheckBox(QStringLiteral("Müşteriye “hazır” SMS’i gönder"));
        check->setObjectName(QStringLiteral("smsCheck"));
        check->setChecked(sendSms);
        // Connected after setChecked(), so the starting state isn't reported as a choice.
        QObject::connect(check, &QCheckBox::toggled, check, [smsChoice = handlers.smsChoice](bool on) {
            if (smsChoice)
                smsChoice(on);
        });
        l->addWidget(check);
        changeControls.append(check);
        l->addSpacing(6 - l->spacing());
        // The box is read at the moment of the press. It sits in the same column as the button, so
        // the captured pointer holds while the button can be pressed.
        button(QStringLiteral("Hazır olarak işaretle"), QStringLiteral("check"), LmButtonKind::brand,
               QStringLiteral("markReady"), [setStatus, check] { setStatus(WorkStatus::ready, check->isChecked()); });
        cancelButton();
        break;
    }
    case WorkStatus::ready:
        button(QStringLiteral("Teslim edildi"), QStringLiteral("package"), LmButtonKind::brand,
               QStringLiteral("markDelivered"), [setStatus] { setStatus(WorkStatus::delivered, false); });
        // Sending again is the same status set once more, this time with the SMS.
        button(QStringLiteral("SMS’i yeniden gönder"), QStringLiteral("message"), LmButtonKind::ghost,
               QStringLiteral("resendSms"), [setStatus] { setStatus(WorkStatus::ready, true); });
        back();
        cancelButton();
        break;
    case WorkStatus::delivered:
    case WorkStatus::cancelled:
        back();
        break;
    }
    return actions;
}

} // namespace lumora
