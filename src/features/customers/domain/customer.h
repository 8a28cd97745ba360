#pragma once

#include "core/json/json.h"
#include "features/works/domain/work.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace lumora {

// How the customer's consent to data processing was obtained.
class ConsentMethod
{
public:
    enum Value { written, sms, none };

    constexpr ConsentMethod(Value value = none)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString api() const;
    QString label() const;     // on the detail screen
    QString formLabel() const; // as a choice in the form

    // Exact, case-sensitive match of a JSON text; anything else gives none.
    static ConsentMethod fromApi(const Json &value);
    static const std::array<ConsentMethod, 3> &all();

private:
    Value m_value;
};

// One row of the customers list.
struct CustomerSummary
{
    std::int64_t id = 0;
    QString name;
    QString phone;
    std::int64_t workCount = 0;
    std::int64_t openWorks = 0;
    double balance = 0;
    std::optional<QDateTime> lastWorkAt;
    std::int64_t allWorkCount = 0;
    double paidTotal = 0;

    static CustomerSummary fromJson(const Json &object);
};

struct CustomerList
{
    QList<CustomerSummary> items;
    bool consentRequired = false; // the shop demands recorded consent for new customers

    static CustomerList fromJson(const Json &object);
};

// The short form used by search results and as the customer preset of a new work.
struct CustomerRef
{
    std::int64_t id = 0;
    QString name;
    QString phone;

    static CustomerRef fromJson(const Json &object);
    bool operator==(const CustomerRef &) const = default;
};

struct CustomerDetail
{
    std::int64_t id = 0;
    QString name;
    QString phone;
    std::optional<QString> email;
    std::optional<QString> note;
    ConsentMethod consentMethod;
    std::optional<QDateTime> consentAt;
    QDateTime createdAt;
    QList<WorkListItem> works;
    std::int64_t allWorkCount = 0;
    double paidTotal = 0;

    // Works that are not cancelled, in list order.
    QList<WorkListItem> active() const;
    // Sum of the active works' totals (a missing total counts as 0).
    double worksTotal() const;
    // Open amount of the active works; 0 unless above 0.004.
    double balance() const;
    CustomerRef ref() const { return CustomerRef{id, name, phone}; }

    static CustomerDetail fromJson(const Json &object);
};

// What the customer form sends.
struct CustomerInput
{
    std::optional<std::int64_t> id; // none for a new customer
    QString name;
    QString phone;
    QString email;
    QString note;
    ConsentMethod consentMethod;
    QString code;

    Json toJson() const;
};

// The question asked before a customer is deleted.
QString customerDeleteMessage(const QString &name, std::int64_t workCount, bool showMoney, double paidTotal);

} // namespace lumora
