#pragma once

#include "core/json/json.h"
#include "core/lm_tone.h"
#include "core/network/lm_message.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace lumora {

// State of a work. Usable like an enum (`WorkStatus::ready`, switch, ==) and carries its wire code,
// its Turkish pill text and the pill's tone.
class WorkStatus
{
public:
    enum Value { inProgress, ready, delivered, cancelled };

    constexpr WorkStatus(Value value = inProgress)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    int code() const;
    QString label() const;
    LmTone tone() const;

    // `value` is the raw "status" member: an integer, or a text holding one. Anything else,
    // and any code of no member, gives inProgress.
    static WorkStatus fromCode(const Json &value);
    static const std::array<WorkStatus, 4> &all();

private:
    Value m_value;
};

// The filter chips of the works list.
class WorkFilter
{
public:
    enum Value { all, inProgress, ready, delivered, unpaid };

    constexpr WorkFilter(Value value = all)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString api() const; // the list query's "status"; empty for all (never sent)
    QString label() const; // chip text
    QString countKey() const; // key in the page's "counts": "all" for all, else api()

    static const std::array<WorkFilter, 5> &values();

private:
    Value m_value;
};

// How a payment was made; cash wherever a method is preset or cannot be read.
class PaymentMethod
{
public:
    enum Value { cash, card, transfer };

    constexpr PaymentMethod(Value value = cash)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString api() const;
    QString label() const;

    // Exact, case-sensitive match of a JSON text; anything else gives cash.
    static PaymentMethod fromApi(const Json &value);
    static PaymentMethod fromApi(const QString &value);
    static const std::array<PaymentMethod, 3> &all();

private:
    Value m_value;
};

// 1 January 2000, 00:00 local time: the date of a record whose time cannot be read.
QDateTime defaultCreatedAt();

// One row of the works list and of a customer's work history.
struct WorkListItem
{
    std::int64_t id = 0;
    QString receiptNo;
    QString customerName;
    QString customerPhone;
    QString summary;
    WorkStatus status;
    QDateTime createdAt;
    std::optional<QDateTime> dueDate;
    std::optional<double> total;
    std::optional<double> paid;

    static WorkListItem fromJson(const Json &object);
};

struct WorksPage
{
    QList<WorkListItem> items;
    std::int64_t total = 0;
    std::int64_t page = 1;
    std::int64_t pageSize = 50;
    std::array<std::int64_t, 5> counts{}; // indexed by WorkFilter::Value

    std::int64_t count(WorkFilter filter) const { return counts[filter.value()]; }

    static WorksPage fromJson(const Json &object);
};

// One line item of a saved work. Its line amount is qty × price; the work's total is the server's.
struct WorkItem
{
    QString name;
    std::int64_t qty = 1;
    double price = 0;
    std::optional<QString> note;

    double lineAmount() const { return static_cast<double>(qty) * price; }

    static WorkItem fromJson(const Json &object);
};

struct Payment
{
    std::int64_t id = 0;
    double amount = 0;
    PaymentMethod method;
    QDateTime createdAt;

    static Payment fromJson(const Json &object);
};

// The shop's header data sent with a work for the receipt.
struct ShopInfo
{
    QString name = QStringLiteral("Lumora");
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> hours;

    // No value, null or an object; a value of another kind is unreadable.
    static ShopInfo fromJson(const std::optional<Json> &object);
};

struct WorkDetail
{
    std::int64_t id = 0;
    QString receiptNo;
    QString customerName;
    QString customerPhone;
    WorkStatus status;
    double total = 0;
    QDateTime createdAt;
    QList<WorkItem> items;
    ShopInfo shop;
    std::optional<double> paid;
    std::optional<QList<Payment>> payments; // none unless the server sent an array
    std::optional<QString> note;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> readyAt;
    std::optional<QDateTime> deliveredAt;

    // The amount still to be paid, to the kuruş; never negative, and 0 on a cancelled work.
    double remaining() const;

    static WorkDetail fromJson(const Json &object);
};

// The answer of every call that changes a work.
struct WorkUpdate
{
    WorkDetail work;
    std::optional<LmMessage> notice;

    static WorkUpdate fromJson(const Json &object);
};

struct NewWorkItem
{
    QString name;
    std::int64_t qty = 1;
    double price = 0;

    Json toJson() const;
};

// What the new work screen sends.
struct NewWork
{
    std::optional<std::int64_t> customerId; // none for a new customer
    QString name; // new customer's, used only without customerId
    QString phone;
    QList<NewWorkItem> items;
    std::optional<QDate> dueDate;
    QString note;
    double advance = 0;
    PaymentMethod method;

    Json toJson() const;
};

struct PaymentState
{
    QString label;
    LmTone tone = LmTone::muted;

    bool operator==(const PaymentState &) const = default;
};

// Payment state of a total and a paid amount (none counts as 0), with a 0.004 tolerance.
PaymentState paymentState(std::optional<double> total, std::optional<double> paid);

} // namespace lumora
