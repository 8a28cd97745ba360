/*
 * Stands in for the SMS repository in tests, with answers, errors and timing set by the test. Each
 * call first leaves its trace, then waits at its gate, then throws the error if one is set or
 * returns a copy of the prepared answer.
 */
#pragma once

#include "core/network/api_exception.h"
#include "features/sms/data/sms_repository.h"

#include <QCoroSignal>
#include <QObject>

#include <optional>

namespace lumora::test {

// Holds answers back until opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool closed = false;
    void open()
    {
        closed = false;
        Q_EMIT opened();
    }
    QCoro::Task<> pass()
    {
        // Checked again after each wake-up, so a gate closed once more before the coroutine
        // resumes still holds it.
        while (closed)
            co_await qCoro(this, &Gate::opened);
    }
Q_SIGNALS:
    void opened();
};

class FakeSmsRepository : public SmsRepository
{
public:
    SmsOverview answer;
    std::optional<ApiException> loadError;
    int overviewCalls = 0;
    Gate loadGate;

    QStringList sent;
    LmMessage sendAnswer{QStringLiteral("Mesaj 3 kişiye gönderildi."), LmTone::ok};
    std::optional<ApiException> sendError;
    Gate sendGate;

    QCoro::Task<SmsOverview> overview() override
    {
        ++overviewCalls;
        co_await loadGate.pass();
        if (loadError)
            throw *loadError;
        co_return SmsOverview(answer);
    }

    QCoro::Task<LmMessage> sendBulk(QString content) override
    {
        // Recorded before the gate and the error, so pending and refused sends count too.
        sent << content;
        co_await sendGate.pass();
        if (sendError)
            throw *sendError;
        co_return LmMessage(sendAnswer);
    }
};

} // namespace lumora::test
