#pragma once
// The works' SQL on either backend. Handlers check the request, call these and shape the reply;
// rows come back through a callback so that large lists are written out as they are read.
#include "api_search.h"
#include "db.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::server::api {

using RowFn = std::function<void(Stmt &)>;

// One row of the works list, from "works w JOIN customers c" (writeWorkListItem reads it).
inline constexpr char kWorkListColumns[] = "w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.summary, w.status, "
                                           "w.created_at, w.due_date, w.total, w.paid";

struct WorkFilter
{
    int status = -1; // 0-3, or -1 for every state
    bool unpaid = false; // only works still owed (not cancelled)
    int64_t offset = 0;
    int limit = 50;
};

// All, each state 0-3, unpaid.
using WorkCounts = std::array<int64_t, 6>;

// The page of the shop's works that the filter and the search select, newest first, each row
// to `row`; answers the counts of the search (of the whole shop without one). Runs inside the
// caller's read transaction, so that page and counts come from one snapshot; its last statement
// ends that read (Stmt::endsRead).
WorkCounts readWorkPage(int64_t businessId, const Search &search, const WorkFilter &filter, const RowFn &row);

// One work: its head (id, receipt_no, customer_id, customer name, phone, status, total,
// created_at, paid, note, due_date, ready_at, delivered_at); false when the shop has no such work.
bool readWork(int64_t businessId, int64_t id, const RowFn &row);
// Its items (id, name, qty, price, note) and payments (id, amount, method, created_at), in order.
void readWorkItems(int64_t workId, const RowFn &row);
void readWorkPayments(int64_t workId, const RowFn &row);

struct WorkState
{
    int status;
    int64_t total, paid, customerId;
    std::string receipt;
    std::optional<int64_t> readyAt;
};
std::optional<WorkState> findWorkState(int64_t businessId, int64_t id);

struct NewWorkItem
{
    std::string name;
    int64_t qty;
    int64_t price;
    std::string note;
};

struct NewWork
{
    int64_t businessId = 0, userId = 0, now = 0;
    std::optional<int64_t> customerId; // otherwise a new customer, or the one with that phone
    std::string newName, newPhone;
    std::string summary, note, dueDate, paymentMethod;
    int64_t total = 0, advance = 0;
    std::vector<NewWorkItem> items;
};

struct CreatedWork
{
    int64_t id;
    std::string receipt;
};

// Writes the work with its receipt number (YYMM-NNNN per shop and month), items and advance
// payment in one transaction; nullopt when the chosen customer is not the shop's.
std::optional<CreatedWork> insertWork(const NewWork &w);

// Moves a work to state `to` with its time stamp (0 clears them all).
void writeWorkStatus(int64_t id, int to, int64_t now);
void insertPayment(int64_t businessId, int64_t workId, int64_t kurus, const std::string &method, int64_t now,
                   int64_t userId);
// The amount of the removed payment; nullopt when the work has no such payment.
std::optional<int64_t> removePayment(int64_t workId, int64_t paymentId);
// Whom a work's SMS goes to: the customer's name and phone.
struct Contact
{
    std::string name, phone;
};
Contact customerContact(int64_t customerId);
// False when the shop has no such work.
bool removeWork(int64_t businessId, int64_t id);

} // namespace lumora::server::api
