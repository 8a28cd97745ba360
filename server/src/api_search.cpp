#include "api_search.h"

#include "util.h"

#include <cctype>

namespace lumora::server::api {

namespace {

// One FTS5 phrase: the text taken literally.
std::string phrase(const std::string &text)
{
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + "\"";
}

// A trigram index finds only texts of three characters or more; control characters are left
// to the LIKE path as well.
bool trigramText(const std::string &text)
{
    if (utf8Length(text) < 3)
        return false;
    for (unsigned char ch : text)
        if (ch < 0x20 || ch == 0x7f)
            return false;
    return true;
}

} // namespace

Search makeSearch(const std::string &raw)
{
    Search s;
    s.q = trim(raw);
    if (s.q.empty())
        return s;
    std::string key = searchKey(s.q);
    s.nameLike = "%" + likeEscape(key) + "%";
    s.textLike = "%" + likeEscape(s.q) + "%";
    // Phone matching only for queries made of digits and phone punctuation.
    bool phoneish = true;
    for (char c : s.q)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '+' || c == '(' || c == ')' || c == '-'))
            phoneish = false;
    std::string d = digitsOnly(s.q);
    // A phone holding the typed digits also holds them without a leading 0 (or 90), so
    // only that shorter part is searched.
    std::string phone;
    if (phoneish && d.size() >= 3) {
        phone = d[0] == '0' ? d.substr(1) : d.rfind("90", 0) == 0 ? d.substr(2) : d;
        s.phoneLike = "%" + phone + "%";
    }
    bool indexed = trigramText(key) && trigramText(s.q) && (phone.empty() || trigramText(phone));
    if (indexed) {
        s.fc = "name_key : " + phrase(key);
        if (!phone.empty())
            s.fc += " OR phone_key : " + phrase(phone);
        s.fe = s.fc + " OR email : " + phrase(s.q);
        s.fr = "receipt_no : " + phrase(s.q);
    }
    return s;
}

void bindSearch(Stmt &st, const Search &s)
{
    auto bind = [&st](const char *name, const std::string &value) {
        if (st.hasParam(name))
            st.bind(name, value);
    };
    bind(":q", s.q);
    bind(":qk", s.nameLike);
    bind(":qr", s.textLike);
    // No phone pattern: one that no phone key (digits only) matches and that a trigram index
    // answers at once. An empty one would let a plan kept for every pattern read the whole
    // phone index (PostgreSQL's generic plans cannot drop the branch).
    bind(":ph", s.phoneLike.empty() ? std::string("zqzqz") : s.phoneLike);
    bind(":fc", s.fc);
    bind(":fe", s.fe);
    bind(":fr", s.fr);
}

} // namespace lumora::server::api
