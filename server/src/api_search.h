#pragma once
// The search over customers and works: one query text, matched by name, phone, e-mail or
// receipt, through LIKE patterns and (SQLite) FTS5 trigram indexes.
#include "db.h"

#include <string>

namespace lumora::server::api {

struct Search
{
    std::string q; // trimmed query, empty for none
    std::string nameLike; // %folded%
    std::string textLike; // %as typed%
    // %digits% for phones, empty when the query holds too few digits. One pattern is enough:
    // without its leading 0 or 90, the query's digits are a part of themselves.
    std::string phoneLike;
    // Trigram index queries (FTS5 MATCH) that find a superset of what the LIKE patterns match:
    // customers by name or phone (fc), also by e-mail (fe), works by receipt (fr). Empty when
    // a pattern is shorter than a trigram, and the LIKE conditions alone must search.
    std::string fc, fe, fr;
    bool trigram() const { return !fc.empty(); }
};

Search makeSearch(const std::string &raw);
// Whether the FTS5 statements apply: SQLite only; on PostgreSQL, trigram (pg_trgm) indexes
// serve the LIKE conditions themselves.
inline bool useTrigramIndex(const Connection &c, const Search &s)
{
    return s.trigram() && c.backend() == Backend::Sqlite;
}
// Binds those of :q, :qk, :qr, :ph, :fc, :fe and :fr that the statement has.
void bindSearch(Stmt &st, const Search &s);

// Folded keys (name_key, phone_key) and receipts hold no capital letters: their conditions say
// "like", which PostgreSQL keeps case-exact (faster, same result); e-mail stays "LIKE" (ILIKE).
// Matching customers are found once, then works by customer; far cheaper
// than testing every work's customer row. Needs :b, the business.
inline constexpr char kWorkSearchCond[]
    = "(:q = '' OR w.receipt_no like :qr ESCAPE '\\' OR w.customer_id IN (SELECT c2.id FROM customers c2 "
      "WHERE c2.business_id = :b AND (c2.name_key like :qk ESCAPE '\\' OR (:ph <> '' AND "
      "c2.phone_key like :ph ESCAPE '\\'))))";

// A customer (c) whose name or phone matches.
inline constexpr char kCustomerNamePhoneCond[]
    = "(c.name_key like :qk ESCAPE '\\' OR (:ph <> '' AND c.phone_key like :ph ESCAPE '\\'))";

inline constexpr char kCustomerSearchCond[]
    = "(:q = '' OR c.name_key like :qk ESCAPE '\\' OR c.email LIKE :qr ESCAPE '\\' OR (:ph <> '' AND "
      "c.phone_key like :ph ESCAPE '\\'))";

} // namespace lumora::server::api
