/*
 * Rewrites SQL with SQLite-style parameters for PostgreSQL in one pass over the text. Parameters
 * become $1, $2 and so on, and text inside single quotes is copied unchanged. The result also
 * carries the parameter names and count, whether the statement may write, and whether it should be
 * planned per value.
 */
#include "pg_sql.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace lumora::server {

namespace {

bool isWord(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

} // namespace

PgSql toPostgres(const char *sql)
{
    PgSql out;
    std::string &t = out.text;
    int positional = 0;
    bool quoted = false, pattern = false, ordered = false;
    for (const char *p = sql; *p; ++p) {
        char ch = *p;
        if (quoted) {
            t += ch;
            if (ch == '\'')
                quoted = false;
            continue;
        }
        if (ch == '\'') {
            quoted = true;
            t += ch;
        } else if (ch == '?') {
            int n = 0;
            const char *q = p + 1;
            while (*q >= '0' && *q <= '9')
                n = n * 10 + (*q++ - '0');
            // A bare ? takes the next number and ?3 becomes $3; explicit numbers do not advance
            // the counter.
            if (q == p + 1)
                n = ++positional;
            else
                p = q - 1;
            out.params = std::max(out.params, n);
            t += "$" + std::to_string(n);
        } else if (ch == ':' && p[1] == ':') {
            t += "::";
            ++p;
        } else if (ch == ':' && isWord(p[1])) {
            const char *q = p + 1;
            while (isWord(*q))
                ++q;
            std::string name(p, q);
            // A name used again keeps its first number: ":a, :b, :a" gives "$1, $2, $1".
            size_t i = 0;
            while (i < out.names.size() && out.names[i] != name)
                ++i;
            if (i == out.names.size())
                out.names.push_back(name);
            t += "$" + std::to_string(i + 1);
            p = q - 1;
        } else if (ch == 'L' && std::strncmp(p, "LIKE", 4) == 0 && (p == sql || !isWord(p[-1])) && !isWord(p[4])) {
            // SQLite's LIKE ignores ASCII case, as ILIKE does; lower-case like is kept
            // case-sensitive.
            t += "ILIKE";
            p += 3;
            pattern = true;
        } else if (ch == 'l' && std::strncmp(p, "like", 4) == 0 && (p == sql || !isWord(p[-1])) && !isWord(p[4])) {
            t += "like";
            p += 3;
            pattern = true;
        } else if (ch == 'O' && std::strncmp(p, "ORDER BY", 8) == 0 && (p == sql || !isWord(p[-1]))) {
            t += "ORDER BY";
            p += 7;
            ordered = true;
        } else {
            t += ch;
        }
    }
    out.params = std::max(out.params, static_cast<int>(out.names.size()));
    out.planPerValue = pattern && ordered;
    const char *s = sql;
    while (*s == ' ' || *s == '\n' || *s == '\t')
        ++s;
    // Anything not starting with SELECT or WITH, in either case, counts as a write.
    out.write = strncasecmp(s, "SELECT", 6) != 0 && strncasecmp(s, "WITH", 4) != 0;
    return out;
}

} // namespace lumora::server
