#pragma once

// Awaiting the kit's dialogs from a coroutine, and the confirmation dialog. Depends on the kit's
// components; they never depend on it.

#include "core/widgets/lm_dialog_frame.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace lumora {

// Opens the dialog window-modal and completes with its result once it closes (Rejected when it is
// destroyed unanswered, e.g. with its window). The awaiting coroutine always resumes from the event
// loop, never inside the click that closed the dialog or inside a destructor.
QCoro::Task<int> lmAwaitDialog(LmDialog *dialog);

// Asks the user to confirm an action: true only when the confirm button was pressed; "Vazgeç", a
// click outside, Esc or the window going away give false. Object names: "confirmDialog",
// "cancelButton", "confirmButton".
QCoro::Task<bool> confirmLm(QWidget *context, QString confirmLabel, QString message, QString title,
                            bool danger = false);

} // namespace lumora
