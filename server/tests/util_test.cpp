// Unit tests of the server's own helpers, without a server process.
#include "http_request.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the C library says for the same instant, in the answers' format.
std::string reference(int64_t epoch)
{
    time_t t = static_cast<time_t>(epoch);
    tm lt{};
    localtime_r(&t, &lt);
    long off = lt.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, sign, off / 3600, (off % 3600) / 60);
    return buf;
}

} // namespace

// Times are formatted by hand with an offset kept per day; across daylight-saving changes,
// half-hour zones and the ends of the range they must read as the C library reads them.
TEST(IsoDateTime, MatchesTheCLibraryInEveryZone)
{
    const char *zones[]
        = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<-0330>3:30<-0230>,M3.2.0,M11.1.0", "<+0545>-5:45", "<-10>10"};
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        std::vector<std::string> mismatches;
        // A fresh thread: the kept offsets belong to a thread, and this one starts with none.
        std::thread([&] {
            setenv("TZ", zone, 1);
            tzset();
            std::vector<int64_t> times = {0, 1, 3599, 86399, 86400, 951782400, 253402214399, 253402214400, -1, -86401};
            // Every 7 minutes and 13 seconds over two years, which crosses each change of the clocks.
            for (int64_t t = 1767225600; t < 1767225600 + 2 * 366 * 86400; t += 433)
                times.push_back(t);
            for (int64_t t : times)
                if (lumora::server::isoDateTime(t) != reference(t))
                    mismatches.push_back(std::to_string(t) + ": " + lumora::server::isoDateTime(t) + " vs "
                                         + reference(t));
        }).join();
        EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " differ, first " << mismatches.front();
    }
    setenv("TZ", "UTC0", 1);
    tzset();
}

// Whole calendar days between two dates: the same count as from the C library's midnights
// (rounded, for days of 23 or 25 hours), across clock changes, month, year and leap-day ends.
TEST(DaysBetween, CountsCalendarDaysAsTheLocalMidnightsDo)
{
    std::thread([] {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        using lumora::server::LocalDate;
        const LocalDate from[]
            = {{2026, 3, 28}, {2026, 10, 24}, {2024, 2, 28}, {2025, 12, 31}, {1999, 12, 31}, {2100, 2, 27}};
        for (const LocalDate &a : from)
            for (int n : {-400, -366, -31, -1, 0, 1, 2, 29, 30, 365, 366, 1461}) {
                const LocalDate b = lumora::server::addDays(a, n);
                const int64_t seconds = lumora::server::localMidnight(b) - lumora::server::localMidnight(a);
                const int64_t byClock = seconds >= 0 ? (seconds + 43200) / 86400 : -((-seconds + 43200) / 86400);
                EXPECT_EQ(lumora::server::daysBetween(a, b), byClock) << lumora::server::isoDate(a) << " + " << n;
                EXPECT_EQ(byClock, n);
            }
    }).join();
    setenv("TZ", "UTC0", 1);
    tzset();
}

// Paths and queries as the handlers see them: escapes decoded, a broken escape kept as sent.
TEST(RequestText, PercentEscapesAreDecoded)
{
    struct Row
    {
        const char *raw;
        bool query;
        std::string decoded;
    };
    const Row rows[] = {
        {"/lumora/v1/works%2f12", false, "/lumora/v1/works/12"},
        {"a%20b+c", false, "a b+c"},
        {"a%20b+c", true, "a b c"},
        {"%C3%BC%c3%bc", true, "\xc3\xbc\xc3\xbc"},
        {"%zz%4", true, "%zz%4"},
        {"%00x", true, std::string("\0x", 2)},
        {"", true, ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(lumora::server::percentDecoded(r.raw, r.query), r.decoded) << r.raw;
}

TEST(RequestText, QueriesSplitIntoParameters)
{
    lumora::server::HttpRequest req;
    lumora::server::parseQuery("q=ay%C5%9Fe+y&&status=hazir&q=ikinci&flag&=bos", req.params);
    EXPECT_EQ(req.get_param_value("q"),
              "ay\xc5\x9f"
              "e y");
    EXPECT_EQ(req.params.count("q"), 2u);
    EXPECT_EQ(req.get_param_value("status"), "hazir");
    EXPECT_TRUE(req.params.count("flag"));
    EXPECT_EQ(req.get_param_value("yok"), "");
    req.headers = {{"Content-Type", "application/json"}, {"X-Bir", "1"}, {"x-bir", "2"}};
    EXPECT_EQ(req.get_header_value("content-type"), "application/json");
    EXPECT_EQ(req.get_header_value("X-BIR"), "1");
    EXPECT_FALSE(req.has_header("Authorization"));
}
