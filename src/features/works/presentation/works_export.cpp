// The works list's export: every page of the current filter and search, fetched one after the
// other under a progress dialog that cancels, written as one CSV file.
#include "core/format/csv_export.h"
#include "core/format/format.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/data/works_repository.h"
#include "features/works/presentation/works_screen.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <set>

namespace lumora {

// The task is started and let go. runExport() sets m_exporting before its first wait, so a second
// press is dropped here.
void WorksScreen::exportWorks()
{
    if (m_exporting)
        return;
    runExport();
}

QCoro::Task<> WorksScreen::runExport()
{
    // The screen can be closed during a wait, so after each co_await this is checked before a
    // member is used.
    QPointer<WorksScreen> self(this);
    m_exporting = true;
    redraw();
    QCoro::Task<std::optional<QString>> picked = m_pickPath(this);
    const std::optional<QString> path = co_await std::move(picked);
    if (!self)
        co_return;
    if (!path) {
        m_exporting = false;
        redraw();
        co_return;
    }

    // The progress dialog; closing it (Vazgeç, X, Esc, a click outside) cancels.
    auto *dialog = new LmDialogFrame(this, QStringLiteral("Dışa aktarılıyor"),
                                     QStringLiteral("İşler sayfa sayfa alınıyor."), 420);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    auto *status = new LmLabel(QStringLiteral("Sayfa 1 alınıyor…"), LmText::style(14, 500, LmInk(LmRole::ink)));
    status->setObjectName(QStringLiteral("exportStatus"));
    dialog->addBody(status);
    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), QString(), [dialog] { dialog->reject(); }, LmButtonKind::ghost, 42);
    cancel->setObjectName(QStringLiteral("exportCancel"));
    dialog->addAction(cancel);
    QPointer<LmDialogFrame> progress(dialog);
    // Shared between the handler and this coroutine, since the dialog may be gone by the time the
    // flag is read.
    auto closed = std::make_shared<bool>(false); // by the user: the export is cancelled
    connect(dialog, &QDialog::finished, this, [closed] { *closed = true; });
    dialog->open();

    // Fixed for the whole run, so each page answers the same question even if the screen's filter
    // or search changes meanwhile.
    const WorkFilter filter = m_filter;
    const QString query = m_search->text();
    const bool money = m_money;
    auto repository = m_repository;

    CsvTable table;
    table.header = {QStringLiteral("Fiş no"),  QStringLiteral("Kayıt tarihi"), QStringLiteral("Müşteri"),
                    QStringLiteral("Telefon"), QStringLiteral("İşlemler"),     QStringLiteral("Teslim tarihi"),
                    QStringLiteral("Durum")};
    if (money)
        table.header << QStringLiteral("Tutar") << QStringLiteral("Ödenen") << QStringLiteral("Ödeme");

    std::optional<QString> failure;
    bool loggedOut = false;
    // A work added during the export can push the others down, so that the last of one page comes
    // again on the next; its id is written once.
    std::set<std::int64_t> seen;
    int page = 1;
    int pageCount = 1;
    while (page <= pageCount) {
        // The error is carried out of the catch so that a closed screen and a cancel are looked at
        // first; a cancelled export then shows no error.
        std::exception_ptr error;
        WorksPage answer;
        try {
            auto call = repository->list(filter, page, query);
            answer = co_await std::move(call);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (*closed)
            break;
        if (error) {
            const LmTaskError e = lmTaskError(error);
            loggedOut = e.statusCode == 401;
            failure = e.message;
            break;
        }
        if (page == 1) {
            const std::int64_t size = answer.pageSize > 0 ? answer.pageSize : 50;
            // Rounded up from the first answer and kept: 101 works at 50 a page give (101 + 49) /
            // 50 = 3 pages, 100 give 2.
            pageCount = answer.total > 0 ? int((answer.total + size - 1) / size) : 1;
        }
        for (const WorkListItem &item : answer.items) {
            if (!seen.insert(item.id).second)
                continue;
            // The cells follow the order of table.header, with the money columns at the end; the
            // two must change together.
            QStringList row{item.receiptNo,     csvDate(item.createdAt),
                            item.customerName,  item.customerPhone.isEmpty() ? QString() : telefon(item.customerPhone),
                            item.summary,       csvDate(item.dueDate),
                            item.status.label()};
            if (money) {
                row << csvAmount(item.total.value_or(0)) << csvAmount(item.paid.value_or(0))
                    << (item.status == WorkStatus::cancelled ? QString() : paymentState(item.total, item.paid).label);
            }
            table.rows << row;
        }
        // The list can shrink while it is read; an empty page ends the loop with what has been
        // collected.
        if (answer.items.isEmpty())
            break;
        ++page;
        if (page <= pageCount && progress)
            status->setText(QStringLiteral("Sayfa %1/%2 alınıyor…").arg(page).arg(pageCount));
    }
    // Read before accept(), which emits finished as well. The handler is disconnected first, so
    // closing from here doesn't count as a cancel.
    const bool cancelled = *closed;
    if (progress && !cancelled) {
        progress->disconnect(this);
        progress->accept();
    }
    m_exporting = false;
    redraw();
    // A 401 leads to the logout instead of a message.
    if (loggedOut) {
        if (m_onLogout)
            m_onLogout();
        co_return;
    }
    if (cancelled)
        co_return;
    if (failure) {
        LmSnackBar::show(this, LmMessage{*failure, LmTone::err});
        co_return;
    }
    // Writing waits for the end of the loop, so a cancelled or failed export writes nothing to the
    // chosen path.
    if (const auto writeError = csvWrite(*path, table)) {
        LmSnackBar::show(this, LmMessage{*writeError, LmTone::err});
        co_return;
    }
    LmSnackBar::show(this, QStringLiteral("%1 iş dışa aktarıldı.").arg(sayi(table.rows.size())));
}

} // namespace lumora
