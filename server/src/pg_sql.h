#pragma once
// SQL is written once, in SQLite's dialect; PostgreSQL gets it translated when a statement is
// first prepared on a connection.
#include <string>
#include <vector>

namespace lumora::server {

// A statement translated for PostgreSQL.
struct PgSql
{
    std::string text; // "$n" parameters
    std::vector<std::string> names; // ":name" of $1, $2, ... (empty for positional ones)
    int params = 0;
    bool write = false; // changes data: runs under the write lock
    // Rows matching a LIKE pattern, in order: planned for each pattern bound, as whether to walk
    // an index in that order or to find the rows and sort them depends on how many the pattern
    // finds. Every other statement keeps one plan per connection.
    bool planPerValue = false;
};

// "?", "?N" and ":name" become "$n" (a name used twice is one parameter); LIKE becomes ILIKE,
// as SQLite's LIKE ignores the case of ASCII letters. "like" in lower case stays LIKE: for
// texts that hold no capital letters (folded keys), where both agree and LIKE is cheaper.
// Quoted text is left alone.
PgSql toPostgres(const char *sql);

} // namespace lumora::server
