#include "core/network/kept_answers.h"

#include <algorithm>

namespace lumora {

KeptAnswers::Ticket KeptAnswers::before(const QString &url, const std::optional<QString> &token)
{
    if (token != m_token) {
        forget();
        m_token = token;
    }
    Ticket ticket{url, {}, m_epoch};
    if (const auto it = m_entries.constFind(url); it != m_entries.cend())
        ticket.sent = *it;
    return ticket;
}

KeptAnswers::Answer KeptAnswers::after(Ticket ticket, Answer answer, const QByteArray &etag)
{
    const bool current = ticket.epoch == m_epoch; // no sign-out or other token since it was sent
    if (answer.status == 304 && !ticket.sent.etag.isEmpty()) {
        if (current) {
            const auto it = m_entries.find(ticket.url);
            if (it != m_entries.end() && it->etag == ticket.sent.etag)
                it->used = ++m_clock;
        }
        ++m_reused;
        return Answer{200, std::move(ticket.sent.body)};
    }
    // A 304 without a kept body stays a 304, which the envelope check refuses like any odd status.
    if (current) {
        // Only whole successes with a tag are kept; anything else means the kept one is stale.
        if (answer.status == 200 && !etag.isEmpty())
            keep(ticket.url, etag, answer.body);
        else
            drop(ticket.url);
    }
    return answer;
}

void KeptAnswers::forget()
{
    m_entries.clear();
    m_bytes = 0;
    ++m_epoch;
}

void KeptAnswers::setLimit(qsizetype bytes)
{
    m_limit = bytes;
    while (m_bytes > m_limit && !m_entries.isEmpty()) {
        const auto oldest = std::min_element(m_entries.cbegin(), m_entries.cend(),
                                             [](const Entry &a, const Entry &b) { return a.used < b.used; });
        drop(oldest.key());
    }
}

void KeptAnswers::drop(const QString &url)
{
    const auto it = m_entries.constFind(url);
    if (it == m_entries.cend())
        return;
    m_bytes -= it->body.size() + it->etag.size();
    m_entries.erase(it);
}

void KeptAnswers::keep(const QString &url, QByteArray etag, QByteArray body)
{
    drop(url);
    const qsizetype size = body.size() + etag.size();
    if (size > m_limit)
        return;
    m_entries.insert(url, Entry{std::move(etag), std::move(body), ++m_clock});
    m_bytes += size;
    setLimit(m_limit);
}

} // namespace lumora
