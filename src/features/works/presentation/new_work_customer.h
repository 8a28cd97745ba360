#pragma once

#include "features/customers/data/customers_repository.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace lumora {

class LmAvatar;
class LmLabel;
class LmScreenTask;

// The customer of a new work: the registered customer chosen (with a button that lets it go), or
// a search among the registered ones and the fields for a new customer's name and phone.
class NewWorkCustomerPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int searchDebounceMs = 220;

    NewWorkCustomerPicker(std::shared_ptr<CustomersRepository> customers, std::optional<CustomerRef> initial,
                          std::function<void()> onLogout, QWidget *parent = nullptr);

    const std::optional<CustomerRef> &selected() const { return m_selected; }
    QString newName() const;
    QString newPhone() const;
    // A customer other than the one the form came with, or anything typed.
    bool hasUnsavedInput() const;
    QLineEdit *searchField() const { return m_search; }
    // In tab order: the search, its results, the new customer's name and phone.
    std::vector<QWidget *> tabChain() const;

Q_SIGNALS:
    // A customer was chosen with the keys: the form goes on to its first item.
    void chosenWithKeys();
    // The results changed; the form links its tab order anew.
    void resultsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSearchEdited();
    void showResults();
    void select(const CustomerRef &customer);
    void clearSelection();
    void render();

    std::shared_ptr<CustomersRepository> m_customers;
    std::optional<CustomerRef> m_initial;
    std::optional<CustomerRef> m_selected;
    std::optional<QList<CustomerRef>> m_results;
    bool m_searching = false;

    LmScreenTask *m_searchTask;
    QTimer *m_searchTimer;

    QWidget *m_selectedBox;
    LmLabel *m_selectedName;
    LmLabel *m_selectedPhone;
    LmAvatar *m_selectedAvatar;
    QWidget *m_searchSection;
    QLineEdit *m_search;
    QWidget *m_searchSpinner;
    QWidget *m_resultsBox;
    QVBoxLayout *m_resultsLayout;
    QLineEdit *m_newName;
    QLineEdit *m_newPhone;
};

} // namespace lumora
