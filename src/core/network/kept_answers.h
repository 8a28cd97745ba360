#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace lumora {

// The last tagged answer of each GET under one token. A GET asks with its tag (If-None-Match),
// and an unchanged answer, a bodiless 304, is handed on as the 200 it stands for. Bounded in
// bytes; the least recently used go first.
class KeptAnswers
{
public:
    struct Entry
    {
        QByteArray etag;
        QByteArray body;
        quint64 used = 0;
    };
    // What a GET is sent with. It holds its own copy of the kept answer, so a 304 still finds its
    // body when the entry is pushed out while the request is on its way.
    struct Ticket
    {
        QString url;
        Entry sent;
        quint64 epoch = 0;
    };
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };

    // Before a GET of `url` (fully encoded) under `token`; another token forgets every answer.
    Ticket before(const QString &url, const std::optional<QString> &token);
    // The answer of the GET's last attempt, after the kept answer had its say.
    Answer after(Ticket ticket, Answer answer, const QByteArray &etag);

    // Forgets every answer; answers still on their way are not kept either.
    void forget();
    void setLimit(qsizetype bytes);
    qsizetype bytes() const { return m_bytes; }
    // How many 304s were answered from here.
    int reused() const { return m_reused; }

private:
    void keep(const QString &url, QByteArray etag, QByteArray body);
    void drop(const QString &url);

    QHash<QString, Entry> m_entries; // by full URL
    std::optional<QString> m_token; // the token every entry was fetched with
    quint64 m_epoch = 0; // raised by forget()
    quint64 m_clock = 0;
    qsizetype m_bytes = 0;
    int m_reused = 0;
    qsizetype m_limit = 4 * 1024 * 1024;
};

} // namespace lumora
