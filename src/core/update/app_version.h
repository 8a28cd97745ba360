#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace lumora {

// A release number with its build number. Only major.minor.patch is ever shown.
struct AppVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;

    // "1.4.2", "v1.4.2", "1.4.2+37". A given build number wins over a "+" suffix; an unreadable
    // suffix counts as 0. Throws ParseError when the core is not three whole numbers.
    static AppVersion parse(const QString &text, std::optional<int> build = std::nullopt);

    QString displayVersion() const;
    // Negative, zero or positive, comparing major, minor, patch and then build.
    int compare(const AppVersion &other) const;

    std::strong_ordering operator<=>(const AppVersion &other) const = default;
    bool operator==(const AppVersion &other) const = default;
};

// The running application's version, from what the host set as the application version
// ("1.0.6+8": the version text and the build number).
class PackageAppVersionProvider
{
public:
    virtual ~PackageAppVersionProvider() = default;
    // Throws ParseError when the version text cannot be read.
    virtual AppVersion current() const;
};

} // namespace lumora
