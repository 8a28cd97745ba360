#pragma once

// Which screen fills the panel for each section: the one place where screens plug into the shell.

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "features/auth/domain/auth_user.h"
#include "features/customers/domain/customer.h"
#include "features/shell/shell_state.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace lumora {

struct AppRepositories;
class PrintService;
class ReceiptPrinterSetup;
class WindowsStartup;
class UpdateController;

// Long-lived services made once by appMain and handed down through the root and the shell.
// Any of them may be null in tests.
struct AppServices
{
    PrintService *printService = nullptr; // the system's print service (CUPS / Windows spooler)
    ReceiptPrinterSetup *printerSetup = nullptr; // the stored receipt printer choice
    WindowsStartup *startup = nullptr; // the start-with-the-system entry
};

// Everything a section screen may take from the shell: the user, the repositories, the services,
// the shell's state and its navigation operations (the shell's callbacks).
struct SectionContext
{
    AuthUser user;
    AppRepositories *repositories = nullptr;
    AppServices services;
    ShellState state; // snapshot when the screen is built
    std::function<void()> onLogout;
    std::function<void(const QString &sectionId)> open;
    std::function<void(std::int64_t id, std::optional<LmMessage> notice)> openWork;
    std::function<void(std::optional<QString> message)> closeWork;
    std::function<void(std::int64_t id, std::optional<LmMessage> message)> openCustomer;
    std::function<void(std::optional<LmMessage> message)> closeCustomer;
    std::function<void(CustomerRef customer)> newWorkFor;
    std::function<void(int count)> setInProgressCount;
    // A work was saved, changed or deleted: the shop's counts are asked for again.
    std::function<void()> worksChanged;
    // The shop's settings were saved with this name.
    std::function<void(const QString &name)> businessNameChanged;
    std::function<void(const QString &text)> snack;
};

using SectionFactory = std::function<QWidget *(const SectionContext &)>;

// The table: section id -> screen factory, and section id -> detail factory ("isler" -> work
// detail, "musteriler" -> customer detail). `standardSections()` (app_sections.h) holds the real
// screens; tests register fakes with set().
class SectionScreens
{
public:
    void setScreen(const QString &sectionId, SectionFactory factory);
    void setDetail(const QString &sectionId, SectionFactory factory);
    SectionFactory screen(const QString &sectionId) const; // empty -> "Bu bölüm bulunamadı."
    SectionFactory detail(const QString &sectionId) const;
    // Asks the shop's in-progress count for the sidebar badge; nothing keeps the badge's number.
    using InProgressCounter = std::function<QCoro::Task<std::optional<int>>(const SectionContext &)>;
    void setInProgressCounter(InProgressCounter counter) { m_inProgressCounter = std::move(counter); }
    const InProgressCounter &inProgressCounter() const { return m_inProgressCounter; }

private:
    QHash<QString, SectionFactory> m_screens;
    QHash<QString, SectionFactory> m_details;
    InProgressCounter m_inProgressCounter;
};

} // namespace lumora
