#pragma once

#include "features/works/domain/work.h"

#include <QList>
#include <QPointer>

#include <functional>

class QWidget;

namespace lumora {

// What the status buttons ask for; the screen runs it.
struct WorkStatusHandlers
{
    std::function<void(WorkStatus status, bool sms)> setStatus;
    std::function<void()> cancel; // asks first
    std::function<void(bool on)> smsChoice; // the "hazır" SMS box was toggled
};

// The state changes a work in `status` offers, one under the other: "Hazır olarak işaretle" with
// its SMS box, "Teslim edildi", "SMS’i yeniden gönder", "İşleme geri al", "İptal et". Every control
// a running change must disable is appended to `changeControls`.
QWidget *workStatusActions(WorkStatus status, bool sendSms, WorkStatusHandlers handlers,
                           QList<QPointer<QWidget>> &changeControls);

} // namespace lumora
