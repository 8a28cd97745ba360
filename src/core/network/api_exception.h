/*
 * Carries a failed server call to its caller as one exception type: the text for the user, a
 * status where there is one, and a flag for calls that got no complete answer.
 */
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace lumora {

// The one error of server access. `message` is Turkish and shown to the user unchanged.
class ApiException : public std::exception
{
public:
    ApiException(QString message, std::optional<int> statusCode = std::nullopt, bool isNetworkError = false)
        : m_message(std::move(message))
        , m_statusCode(statusCode)
        , m_isNetworkError(isNetworkError)
        , m_utf8(m_message.toStdString())
    {
    }

    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    bool isNetworkError() const { return m_isNetworkError; }
    // An empty status never equals 401, so a lost connection does not count as a refused sign-in.
    bool isUnauthorized() const { return m_statusCode == 401; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    // Must stay declared before m_utf8: members are initialised in declaration order, and m_utf8,
    // whose buffer what() hands out, is converted from this one.
    QString m_message;
    std::optional<int> m_statusCode;
    bool m_isNetworkError;
    std::string m_utf8;
};

namespace apitext {
inline const QString unreachable = QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.");
inline const QString invalidAnswer = QStringLiteral("Sunucudan geçersiz bir yanıt alındı.");
inline const QString notDone = QStringLiteral("İşlem tamamlanamadı.");
inline const QString sessionExpired = QStringLiteral("Oturum süresi doldu.");
inline QString httpFailure(int status)
{
    return QStringLiteral("Sunucu isteği tamamlayamadı (HTTP %1).").arg(status);
}
} // namespace apitext

} // namespace lumora
