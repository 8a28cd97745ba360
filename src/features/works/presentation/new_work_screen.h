/*
 * Declares the form screen that collects a new work and hands the saved result to a callback.
 * Customer and items live in their own child widgets, and total(), rowCount() and
 * selectedCustomer() pass their values through. The screen itself keeps the due date, the error
 * and the saving state, which its accessors expose along with the column layout.
 */
#pragma once

#include "core/navigation/section.h"
#include "features/customers/data/customers_repository.h"
#include "features/works/data/works_repository.h"
#include "features/works/presentation/new_work_customer.h"
#include "features/works/presentation/new_work_items.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace lumora {

class LmButton;
class LmDateField;
class LmNotice;
class LmPage;
class LmScreenTask;
class NewWorkCustomerPicker;
class NewWorkItemsEditor;

// The form on which the shop takes in a new work: customer (registered or new), line items with
// presets and running totals, due date, advance with its method, note.
class NewWorkScreen : public QWidget, public SectionScreen
{
    Q_OBJECT

public:
    // Compared with the page's content width, not the window's: 900 gives two columns, 899 stacks
    // them.
    static constexpr int twoColumnWidth = 900;
    static constexpr int compactRowsWidth = NewWorkItemsEditor::compactRowsWidth;
    static constexpr int customerSearchDebounceMs = NewWorkCustomerPicker::searchDebounceMs;
    static const QStringList &presets();

    NewWorkScreen(std::shared_ptr<WorksRepository> repository, std::shared_ptr<CustomersRepository> customers,
                  std::function<void(const WorkUpdate &)> onSaved, std::function<void()> onLogout,
                  std::optional<CustomerRef> initialCustomer, QWidget *parent = nullptr);
    ~NewWorkScreen() override;

    bool hasUnsavedInput() const override;

    // The due date picker (tests put their own here).
    using DatePicker
        = std::function<QCoro::Task<std::optional<QDate>>(QWidget *screen, QDate initial, QDate first, QDate last)>;
    // Takes effect the next time the picker opens; one already open works on its own copy. The
    // function must not be empty, as it is called unchecked.
    void setDatePicker(DatePicker picker) { m_pickDate = std::move(picker); }

    double total() const;
    // What is left after the advance, never below zero.
    double rest() const;
    std::optional<QDate> dueDate() const { return m_dueDate; }
    const std::optional<CustomerRef> &selectedCustomer() const;
    std::optional<QString> error() const { return m_error; }
    bool isSaving() const { return m_saving; }
    int rowCount() const;
    bool isTwoColumns() const { return m_twoColumns; }

    // "İşi kaydet" (also Ctrl+S and Ctrl+Enter).
    void save();

private:
    void setError(std::optional<QString> error);
    void setDueDate(std::optional<QDate> date);
    void pickDate();
    void applyWidth(int contentWidth);
    void linkTabOrder();

    std::shared_ptr<WorksRepository> m_repository;
    std::function<void(const WorkUpdate &)> m_onSaved;
    std::function<void()> m_onLogout;
    DatePicker m_pickDate;

    std::optional<QDate> m_dueDate;
    // Set when the user picks or clears a date, not when the server's default arrives.
    bool m_dueDateTouched = false;
    // Stays true after a successful save, so the same form cannot be sent again; only a failure
    // resets it.
    bool m_saving = false;
    bool m_saved = false;
    bool m_twoColumns = true;
    // Empty exactly when the error bar is hidden.
    std::optional<QString> m_error;

    LmScreenTask *m_saveTask;
    LmScreenTask *m_defaultsTask;

    LmPage *m_page;
    LmNotice *m_errorBar;
    QBoxLayout *m_columns;
    QWidget *m_right;

    NewWorkCustomerPicker *m_customer;
    NewWorkItemsEditor *m_items;
    QPlainTextEdit *m_note;
    LmDateField *m_dueBox;
    QLineEdit *m_advance;
    QComboBox *m_method;
    LmButton *m_saveButton;
};

} // namespace lumora
