/*
 * Finds the customers that match a typed text and a filter, fast enough for a long list.
 * CustomerIndex::build() joins the search texts of all rows into one string and the phone digits
 * into another, with the start of each row noted. visible() scans those strings for the query,
 * marks the rows hit and then applies the filter. CustomerSearchKey and CustomerQuery fold their
 * texts in the same way, which is what makes them comparable.
 */
#include "features/customers/domain/customer_filter.h"

#include "core/format/format.h"
#include "core/format/text_fold.h"

#include <QStringView>

#include <algorithm>

namespace lumora {

namespace {

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The range test takes ASCII digits alone; QChar::isDigit() would let digits of other scripts
    // through.
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

// True for "+90 (532)" and false for "ali 5": one other character makes it a text search. A lone
// "-" passes too, but yields no digits.
bool isPhoneLike(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.isSpace() || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c == QLatin1Char('+') || c == QLatin1Char('-');
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

CustomerSearchKey CustomerSearchKey::of(const CustomerSummary &customer)
{
    const QString phone = telefon(customer.phone);
    // The text holds the phone as formatted and the digits hold it bare, so a number is found
    // whether typed with or without its spacing.
    return CustomerSearchKey{foldTurkish(customer.name + QLatin1Char(' ') + phone), digitsOf(phone)};
}

CustomerQuery::CustomerQuery(const QString &typed)
    : m_text(foldTurkish(typed.trimmed()))
{
    if (isPhoneLike(m_text)) {
        m_digits = digitsOf(m_text);
        // A mobile number typed with the country code is cut to its national part: "+90 532" gives
        // "90532" and then "532". The 5 is part of the test, so other numbers starting with 90
        // stay whole.
        if (m_digits.startsWith(QLatin1String("905")))
            m_digits.remove(0, 2);
    }
}

bool CustomerQuery::matches(const CustomerSearchKey &key) const
{
    if (m_text.isEmpty() || key.text.contains(m_text))
        return true;
    // The emptiness test matters: every string contains the empty one, so a query without digits
    // would match all rows.
    return !m_digits.isEmpty() && key.digits.contains(m_digits);
}

bool passesFilter(CustomerFilter filter, const CustomerSummary &customer)
{
    switch (filter) {
    case CustomerFilter::all:
        return true;
    case CustomerFilter::owes:
        // The same threshold as in CustomerDetail::balance(), so a rounding remainder does not
        // count as debt.
        return customer.balance > 0.004;
    case CustomerFilter::open:
        return customer.openWorks >= 1;
    }
    return true;
}

namespace {

constexpr char16_t kRowEnd = u'\n';
// Characters from this code on are not counted. markMatches() then treats them as frequency 0,
// which affects speed and not the result.
constexpr int kCountedLetters = 0x180;

void countLetters(QStringView text, QList<int> &counts)
{
    for (const QChar c : text) {
        if (c.unicode() < kCountedLetters)
            ++counts[c.unicode()];
    }
}

// Marks in `hit` every row whose part of `joined` (rows end at `starts`) holds `needle`.
void markMatches(QStringView joined, const QList<int> &starts, QStringView needle, const QList<int> &counts, char *hit)
{
    const qsizetype m = needle.size();
    // An empty needle marks nothing; visible() relies on this for queries without digits.
    if (m == 0)
        return;
    const qsizetype rows = starts.size() - 1;
    // A needle with the row separator could match across two rows of the joined text, so each row
    // is searched apart, without its closing separator.
    if (needle.contains(QChar(kRowEnd))) {
        for (qsizetype row = 0; row < rows; ++row) {
            if (joined.mid(starts[row], starts[row + 1] - starts[row] - 1).contains(needle))
                hit[row] = 1;
        }
        return;
    }
    // The rarest letter of the needle is looked for first (a vectorised scan); only where it
    // stands is the whole needle compared.
    qsizetype k = 0;
    auto frequency = [&](QChar c) { return c.unicode() < kCountedLetters ? counts[c.unicode()] : 0; };
    // On equal counts the earlier letter is kept.
    for (qsizetype i = 1; i < m; ++i) {
        if (frequency(needle[i]) < frequency(needle[k]))
            k = i;
    }
    const char16_t rare = needle[k].unicode();
    const char16_t *const begin = joined.utf16();
    const char16_t *const end = begin + joined.size();
    const char16_t *const want = needle.utf16();
    qsizetype row = 0;
    // A match starting at 0 has its rare letter at k, so nothing before that needs a look.
    qsizetype from = k;
    while (from < joined.size()) {
        const char16_t *found = QtPrivate::qustrchr(QStringView(begin + from, end), rare);
        if (found == end)
            break;
        // The rare letter is the k-th of the needle, so a match would start k places earlier. For
        // "ali\nveli\n" with starts 0, 4, 9 and needle "li", k is 0: the hit at 1 marks row 0, the
        // search resumes at 4, and the hit at 6 marks row 1.
        const qsizetype start = (found - begin) - k;
        if (start >= 0 && start + m <= joined.size() && std::equal(want, want + m, begin + start)) {
            // Hits come in rising order, so `row` moves forward and never back, and the whole scan
            // passes over the starts once.
            while (starts[row + 1] <= start)
                ++row;
            hit[row] = 1;
            // One hit is enough for a row, so the rest of it is skipped. After the last row this
            // reaches or passes the end and the loop stops.
            from = starts[row + 1] + k; // the next row
        } else {
            from = (found - begin) + 1;
        }
    }
}

} // namespace

CustomerIndex CustomerIndex::build(CustomerList list)
{
    CustomerIndex index;
    const qsizetype n = list.items.size();
    index.textStarts.reserve(n + 1);
    index.digitStarts.reserve(n + 1);
    // The factors are estimates that save reallocations; longer texts still fit, as the strings
    // grow.
    index.texts.reserve(n * 28);
    index.digits.reserve(n * 12);
    for (const CustomerSummary &c : std::as_const(list.items)) {
        const CustomerSearchKey key = CustomerSearchKey::of(c);
        // The start is noted before the row is appended: rows "ab" and "c" give "ab\nc\n" with
        // starts 0, 3 and the closing 5.
        index.textStarts.append(int(index.texts.size()));
        index.texts.append(key.text).append(QChar(kRowEnd));
        index.digitStarts.append(int(index.digits.size()));
        index.digits.append(key.digits).append(QChar(kRowEnd));
        if (c.openWorks > 0)
            ++index.withOpenWorks;
        // Customers in credit are left out, so they do not lower the total receivable.
        if (c.balance > 0)
            index.receivable += c.balance;
    }
    // The extra entry gives the last row an end too: row i runs to starts[i + 1] - 1, where its
    // separator stands.
    index.textStarts.append(int(index.texts.size()));
    index.digitStarts.append(int(index.digits.size()));
    index.letterCounts = QList<int>(kCountedLetters, 0);
    countLetters(index.texts, index.letterCounts);
    countLetters(index.digits, index.letterCounts);
    // Moved last, because the loop above reads the rows from it.
    index.list = std::move(list);
    return index;
}

// Cuts the row's stored key back out of the joined strings, less the separator. `row` must lie
// between 0 and the number of customers minus 1.
CustomerSearchKey CustomerIndex::key(qsizetype row) const
{
    auto part = [row](const QString &joined, const QList<int> &starts) {
        return joined.mid(starts[row], starts[row + 1] - starts[row] - 1);
    };
    return CustomerSearchKey{part(texts, textStarts), part(digits, digitStarts)};
}

// Returns row numbers into `list` in list order, not copies of the customers.
QList<int> CustomerIndex::visible(CustomerFilter filter, const CustomerQuery &query) const
{
    const qsizetype n = list.items.size();
    QList<int> rows;
    rows.reserve(n);
    if (query.isEmpty()) {
        for (qsizetype i = 0; i < n; ++i) {
            if (passesFilter(filter, list.items[i]))
                rows.append(int(i));
        }
        return rows;
    }
    // One byte per row collects both searches, so a customer found by text and by digits appears
    // once.
    QByteArray marks(n, 0);
    char *hit = marks.data();
    markMatches(texts, textStarts, query.text(), letterCounts, hit);
    markMatches(digits, digitStarts, query.digits(), letterCounts, hit);
    for (qsizetype i = 0; i < n; ++i) {
        if (hit[i] && passesFilter(filter, list.items[i]))
            rows.append(int(i));
    }
    return rows;
}

} // namespace lumora
