#pragma once

#include "core/navigation/section.h"
#include "features/customers/data/customers_repository.h"
#include "features/works/data/works_repository.h"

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
class QTimer;
class QVBoxLayout;

namespace lumora {

class LmAvatar;
class LmButton;
class LmLabel;
class LmPage;
class LmScreenTask;
class NewWorkItemRow;
class DueDateBox;

// The form on which the shop takes in a new work: customer (registered or new), line items with
// presets and running totals, due date, advance with its method, note.
class NewWorkScreen : public QWidget, public SectionScreen
{
    Q_OBJECT

public:
    static constexpr int twoColumnWidth = 900;
    static constexpr int compactRowsWidth = 560;
    static constexpr int customerSearchDebounceMs = 220;
    static const QStringList &presets();

    NewWorkScreen(std::shared_ptr<WorksRepository> repository, std::shared_ptr<CustomersRepository> customers,
                  std::function<void(const WorkUpdate &)> onSaved, std::function<void()> onLogout,
                  std::optional<CustomerRef> initialCustomer, QWidget *parent = nullptr);
    ~NewWorkScreen() override;

    bool hasUnsavedInput() const override;

    // The due date picker (tests put their own here).
    using DatePicker
        = std::function<QCoro::Task<std::optional<QDate>>(QWidget *screen, QDate initial, QDate first, QDate last)>;
    void setDatePicker(DatePicker picker) { m_pickDate = std::move(picker); }

    double total() const;
    double rest() const;
    std::optional<QDate> dueDate() const { return m_dueDate; }
    const std::optional<CustomerRef> &selectedCustomer() const { return m_selected; }
    std::optional<QString> error() const { return m_error; }
    bool isSaving() const { return m_saving; }
    int rowCount() const { return int(m_rows.size()); }
    bool isTwoColumns() const { return m_twoColumns; }

    // "İşi kaydet" (also Ctrl+S and Ctrl+Enter).
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class NewWorkItemRow;
    void changed();
    void addRow(bool focus = true);
    void removeRow(NewWorkItemRow *row);
    void quick(const QString &name);
    void onCustomerSearch();
    void select(const CustomerRef &customer);
    void clearSelection();
    void showResults();
    void setError(std::optional<QString> error);
    void setDueDate(std::optional<QDate> date);
    void pickDate();
    void applyWidth(int contentWidth);
    void renumberRows();
    void renderCustomer();
    void priceEntered(NewWorkItemRow *row);
    void linkTabOrder();

    std::shared_ptr<WorksRepository> m_repository;
    std::shared_ptr<CustomersRepository> m_customers;
    std::function<void(const WorkUpdate &)> m_onSaved;
    std::function<void()> m_onLogout;
    std::optional<CustomerRef> m_initialCustomer;
    DatePicker m_pickDate;

    std::optional<QDate> m_dueDate;
    bool m_dueDateTouched = false;
    std::optional<CustomerRef> m_selected;
    std::optional<QList<CustomerRef>> m_results;
    bool m_searching = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_twoColumns = true;
    bool m_compactRows = false;
    std::optional<QString> m_error;

    LmScreenTask *m_searchTask;
    LmScreenTask *m_saveTask;
    LmScreenTask *m_defaultsTask;
    QTimer *m_searchTimer;

    LmPage *m_page;
    QWidget *m_errorBar;
    LmLabel *m_errorText;
    QBoxLayout *m_columns;
    QWidget *m_right;

    // customer
    QWidget *m_selectedBox;
    LmLabel *m_selectedName;
    LmLabel *m_selectedPhone;
    LmAvatar *m_selectedAvatar;
    QWidget *m_searchSection;
    QLineEdit *m_customerSearch;
    QWidget *m_searchSpinner;
    QWidget *m_resultsBox;
    QVBoxLayout *m_resultsLayout;
    QLineEdit *m_newName;
    QLineEdit *m_newPhone;

    // items
    QWidget *m_quickChips;
    QWidget *m_rowsHeader;
    QVBoxLayout *m_rowsLayout;
    std::vector<NewWorkItemRow *> m_rows;
    LmButton *m_addItem;
    LmLabel *m_totalValue;
    LmLabel *m_restValue;

    QPlainTextEdit *m_note;
    DueDateBox *m_dueBox;
    QLineEdit *m_advance;
    QComboBox *m_method;
    LmButton *m_saveButton;
};

} // namespace lumora
