/*
 * Turns raw bytes into a call of one named reader and sorts the result into an Outcome.
 * targetNames() lists what runTarget() accepts: the record parsers from the test support plus two
 * special entries. ParseError and ApiException are expected answers to bad input and become
 * outcomes; other exceptions pass through to the caller, which is how a defect shows.
 */
#include "fuzz/fuzz_targets.h"

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/update/update_info.h"
#include "support/record_parsers.h"

#include <array>

namespace lumora::fuzz {

const std::vector<std::string> &targetNames()
{
    // Built once, at the first call, so a parser added to recordParsers() becomes a target without
    // a change here.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto &[name, parser] : test::recordParsers())
            out.push_back(name);
        out.push_back("Unwrap");
        out.push_back("UpdateManifest");
        return out;
    }();
    return names;
}

Outcome runTarget(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        if (name == "Unwrap") {
            static constexpr std::array<int, 8> statuses{200, 201, 204, 400, 401, 422, 500, 503};
            // The first byte picks the status and the rest is the body: a byte of 11 gives 11 % 8
            // = 3, hence 400. The cast keeps bytes above 127 from becoming a negative index.
            const int status = bytes.isEmpty() ? 200 : statuses[static_cast<std::uint8_t>(bytes[0]) % statuses.size()];
            const Json result = ApiClient::unwrap(status, bytes.mid(1));
            // What unwrap hands on must be readable by every record reader without a crash too.
            for (const auto &[reader, parse] : test::recordParsers()) {
                // Caught for each reader, so one refusing the value does not keep the others from
                // trying it.
                try {
                    parse(result);
                } catch (const ParseError &) {
                }
            }
            return Outcome::record;
        }
        const std::optional<Json> value = json::parse(bytes);
        if (!value)
            return Outcome::notJson;
        if (name == "UpdateManifest") {
            // From the vendor's host and from a loopback test server: the trust rules differ.
            static const QUrl manifests[]
                = {QUrl(QStringLiteral("https://api.lumora.app/lumora/update/desktop/windows/latest.json")),
                   QUrl(QStringLiteral("http://127.0.0.1:8787/lumora/update/desktop/linux/latest.json"))};
            // The same value is tried with both origins; a ParseError from the first does not skip
            // the second.
            for (const QUrl &manifest : manifests) {
                try {
                    const UpdateInfo info = UpdateInfo::fromJson(*value, manifest);
                    (void)info.displayVersion();
                    (void)isTrustedUpdateUri(info.downloadUri, info.delivery, manifest);
                } catch (const ParseError &) {
                }
            }
            return Outcome::record;
        }
        // Throws for a name that is not in the table, so callers should take names from
        // targetNames().
        test::recordParsers().at(name)(*value);
        return Outcome::record;
    } catch (const ParseError &) {
        return Outcome::parseError;
    } catch (const ApiException &) {
        return Outcome::apiError;
    }
}

} // namespace lumora::fuzz
