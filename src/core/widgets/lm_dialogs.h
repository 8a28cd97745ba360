#pragma once

// Awaiting the kit's dialogs from a coroutine, and the confirmation dialog. Depends on the kit's
// components; they never depend on it.

#include "core/widgets/lm_dialog_frame.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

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

// The folder every export is first offered in: the user's documents, or home without one.
QString lmExportFolder();

// Asks where to save a file: the platform's save dialog, window-modal over `context`'s window,
// offering `fileName` in lmExportFolder(). Completes with the chosen path, or nothing when the
// user cancels or the window goes away; like lmAwaitDialog it resumes from the event loop.
// `objectName` names the dialog for tests.
QCoro::Task<std::optional<QString>> lmAskSavePath(QWidget *context, QString title, QString fileName, QString filter,
                                                  QString suffix, QString objectName);

} // namespace lumora
