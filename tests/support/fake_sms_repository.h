/*
 * Answers SMS calls with a preset value or exception, at once or when the matching gate opens, and
 * records each sent text at the call, even when the answer is an error.
 */
#pragma once

#include "core/network/api_exception.h"
#include "features/sms/data/sms_repository.h"

#include "support/gate.h"

#include <memory>
#include <optional>

namespace lumora::test {

class FakeSmsRepository : public SmsRepository
{
public:
    SmsOverview answer;
    std::optional<ApiException> loadError;
    std::shared_ptr<Gate> loadGate; // set: answers wait for it
    int overviewCalls = 0;

    QStringList sent;
    LmMessage sendAnswer{QStringLiteral("Mesaj 3 kişiye gönderildi."), LmTone::ok};
    std::optional<ApiException> sendError;
    std::shared_ptr<Gate> sendGate;

    QCoro::Task<SmsOverview> overview() override
    {
        ++overviewCalls;
        // The value, error and gate are copied into the waiting coroutine here, so changing the
        // members while the gate is shut affects only later calls.
        return answerAfter(loadGate, answer, loadError ? std::make_exception_ptr(*loadError) : std::exception_ptr());
    }

    QCoro::Task<LmMessage> sendBulk(QString content) override
    {
        sent << content;
        return answerAfter(sendGate, sendAnswer,
                           sendError ? std::make_exception_ptr(*sendError) : std::exception_ptr());
    }
};

} // namespace lumora::test
