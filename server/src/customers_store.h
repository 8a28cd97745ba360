#pragma once
// The customers' SQL on either backend, and their consent codes. Handlers check the request,
// call these and shape the reply.
#include "works_store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::server::api {

// The shop's customers that the search finds (all without one), by name, to `row`: id, name,
// phone, works, open works, balance, last work at, all works, paid total. Ends the caller's read
// transaction (Stmt::endsRead).
void readCustomerList(int64_t businessId, const Search &search, const RowFn &row);
// At most 20 of them for a picker: id, name, phone.
void readCustomerPicks(int64_t businessId, const Search &search, const RowFn &row);
// One customer: id, name, phone, email, note, consent_method, consent_at, created_at; false
// when the shop has no such customer.
bool readCustomer(int64_t businessId, int64_t id, const RowFn &row);
// The customer's works as kWorkListColumns rows, newest first.
void readCustomerWorks(int64_t customerId, const RowFn &row);

struct CustomerFields
{
    std::string name, phone, email, note;
};
// Whether another customer of the shop (not exceptId) has this phone.
bool phoneTaken(int64_t businessId, const std::string &phone, int64_t exceptId);
int64_t insertCustomer(int64_t businessId, const CustomerFields &f, const std::string &consentMethod,
                       std::optional<int64_t> consentAt, int64_t now);
// False when the shop has no such customer.
bool updateCustomerRow(int64_t businessId, int64_t id, const CustomerFields &f);
bool removeCustomer(int64_t businessId, int64_t id);

// The newest consent code sent to a phone.
struct Verification
{
    int64_t id = 0, expiresAt = 0;
    std::string codeHash;
    int attempts = 0;
    bool used = false;
};
std::optional<Verification> latestVerification(int64_t businessId, const std::string &phoneKey);
void countWrongCode(int64_t verificationId);
void spendCode(int64_t verificationId, int64_t now);
int64_t codesSentSince(int64_t businessId, const std::string &phoneKey, int64_t since);
// Records a new code; the older ones of that phone can no longer be used.
void insertVerification(int64_t businessId, const std::string &phoneKey, const std::string &codeHash, int64_t now,
                        int64_t expiresAt);

} // namespace lumora::server::api
