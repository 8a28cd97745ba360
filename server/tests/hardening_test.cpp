// Hostile and faulty clients: bodies that nest without end or never stop, guessed passwords in
// parallel, slow and idle connections, forged log lines.
#include "server_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace lumora::test {
namespace {

// A plain TCP connection to the server, for what an HTTP client library would not send.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection(RawConnection &&o) noexcept
        : m_fd(o.m_fd)
    {
        o.m_fd = -1;
    }

    bool ok() const { return m_fd >= 0; }

    // Whether the server has sent something (or closed) that is not read yet.
    bool readable() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // False once the server has stopped taking bytes (it answered and closed).
    bool send(const std::string &bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 20000) <= 0)
                return false;
            ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until a whole answer (headers and Content-Length bytes) is there, the server
    // closes, or 20 s pass. Returns what arrived.
    std::string readAnswer()
    {
        std::string in;
        for (;;) {
            auto end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                auto at = in.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = std::stoul(in.substr(at + 16));
                if (in.size() >= end + 4 + length)
                    return in;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0)
                return in;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return in;
            in.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
};

int statusOf(const std::string &answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

// The body of the first answer in `answer`.
json bodyOf(const std::string &answer)
{
    auto end = answer.find("\r\n\r\n");
    auto at = answer.find("Content-Length: ");
    if (end == std::string::npos || at == std::string::npos || at > end)
        return json();
    return json::parse(answer.substr(end + 4, std::stoul(answer.substr(at + 16))), nullptr, false);
}

std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(ServerTest, BodiesNestedWithoutEndAreRefusedAndTheServerStaysUp)
{
    Api api(server.port());
    Reply login = api.raw("POST", "auth/login", R"({"login":)" + nested(100000) + R"(,"password":"x"})");
    EXPECT_EQ(login.status, 400);

    Api boss = owner();
    json w = newWork(boss, 100);
    std::string payment = "works/" + std::to_string(w["id"].get<int64_t>()) + "/payments";
    EXPECT_EQ(boss.raw("POST", payment, R"({"amount":)" + nested(100000) + R"(,"method":"nakit"})").status, 400);
    // Nesting a request really needs still reads.
    EXPECT_EQ(boss.raw("POST", payment, R"({"amount":10,"method":"nakit","x":)" + nested(20) + "}").status, 200);
    EXPECT_EQ(boss.get("auth/me").status, 200);
}

TEST_F(ServerTest, LoginFailuresCountPerAccountWhicheverNameIsTyped)
{
    Api api(server.port());
    for (const char *name : {"ayse", "ayse@lumora.test", "AYSE", "Ayse@Lumora.Test", "ayse"})
        EXPECT_EQ(api.post("auth/login", json{{"login", name}, {"password", "yanlis"}}).status, 401) << name;
    EXPECT_EQ(api.post("auth/login", json{{"login", "ayse@lumora.test"}, {"password", kPassword}}).status, 429);
    // A name that belongs to nobody is counted on its own, and locks nobody else.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(api.post("auth/login", json{{"login", "kimse"}, {"password", "yanlis"}}).status, 401);
    EXPECT_EQ(api.post("auth/login", json{{"login", "kimse"}, {"password", "yanlis"}}).status, 429);
    EXPECT_EQ(api.post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
}

// Runs `n` logins at once and returns how many were answered with each status.
std::map<int, int> parallelLogins(int port, int n, const std::function<std::string(int)> &login)
{
    std::mutex m;
    std::map<int, int> statuses;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            Api api(port);
            int status = api.post("auth/login", json{{"login", login(i)}, {"password", "yanlis-parola"}}).status;
            std::lock_guard lock(m);
            ++statuses[status];
        });
    for (auto &t : threads)
        t.join();
    return statuses;
}

TEST_F(ServerTest, ParallelGuessesGetNoMoreChecksThanTheLockAllows)
{
    auto statuses = parallelLogins(server.port(), 30, [](int) { return "ayse"; });
    EXPECT_LE(statuses[401], 5);
    EXPECT_GE(statuses[401], 1);
    EXPECT_EQ(statuses[401] + statuses[429], 30);
    Api api(server.port());
    EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 429);
}

int64_t peakMemoryKiB(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

TEST_F(ServerTest, OnlyAFewPasswordChecksRunAtOnce)
{
    // Thirty different names, so that no lock stops them: each costs a full password check.
    auto statuses = parallelLogins(server.port(), 30, [](int i) { return "tahmin-" + std::to_string(i); });
    EXPECT_EQ(statuses[401] + statuses[429], 30);
    // One check holds 64 MiB; thirty at once would need about 2 GiB.
    EXPECT_LT(peakMemoryKiB(server.pid()), 512 * 1024);
}

TEST_F(ServerTest, ThrottleRowsOfPastWindowsAreDropped)
{
    Api api(server.port());
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(api.post("auth/login", json{{"login", "tarayici-" + std::to_string(i)}, {"password", "x"}}).status,
                  401);
    server.setClock(server.clock() + 16 * 60);
    ASSERT_EQ(api.post("auth/login", json{{"login", "son-deneme"}, {"password", "x"}}).status, 401);

    std::vector<std::string> keys = server.column("SELECT login_key FROM login_throttle");
    EXPECT_EQ(keys, std::vector<std::string>{"login:son-deneme"});
}

TEST_F(ServerTest, BodiesOverOneMebibyteAreRefusedInEveryEncoding)
{
    const std::string head = "POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\n";
    {
        // Refused on its length alone: not one byte of the body is sent.
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(head + "Content-Length: 2097152\r\n\r\n"));
        std::string answer = c.readAnswer();
        EXPECT_EQ(statusOf(answer), 413) << answer;
        EXPECT_EQ(bodyOf(answer)["success"], false);
    }
    {
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(head + "Transfer-Encoding: chunked\r\n\r\n"));
        const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        for (int i = 0; i < 100 && c.send(chunk); ++i) { }
        c.send("0\r\n\r\n");
        std::string answer = c.readAnswer();
        EXPECT_EQ(statusOf(answer), 413) << answer.substr(0, 200);
        EXPECT_EQ(bodyOf(answer)["success"], false);
    }
    {
        // A small chunked body is read as any other.
        RawConnection c(server.port());
        const std::string body = R"({"login":"demo","password":")" + std::string(kPassword) + "\"}";
        char size[16];
        std::snprintf(size, sizeof size, "%zx", body.size());
        ASSERT_TRUE(c.send(head + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n"));
        EXPECT_EQ(statusOf(c.readAnswer()), 200);
    }
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
}

TEST_F(ServerTest, ChangesWithoutALengthAreAnsweredAtOnce)
{
    for (const char *request : {"POST /lumora/v1/auth/login", "PUT /lumora/v1/settings", "POST /lumora/v1/nowhere"}) {
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(std::string(request) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"login\":"));
        std::string answer = c.readAnswer();
        int status = statusOf(answer);
        EXPECT_TRUE(status == 411 || status == 404) << request << "\n" << answer;
        EXPECT_EQ(bodyOf(answer)["success"], false) << request;
    }
    // A delete has no body and needs no length.
    RawConnection c(server.port());
    ASSERT_TRUE(c.send("DELETE /lumora/v1/works/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(statusOf(c.readAnswer()), 401);
}

TEST_F(ServerTest, SlowAndIdleConnectionsDoNotStarveOthers)
{
    std::vector<RawConnection> slow, idle;
    for (int i = 0; i < 64; ++i) {
        slow.emplace_back(server.port());
        ASSERT_TRUE(slow.back().ok());
        slow.back().send("GET /lumora/v1/auth/me HTTP/1.1\r\nHo"); // and never the rest
    }
    for (int i = 0; i < 500; ++i) {
        idle.emplace_back(server.port());
        ASSERT_TRUE(idle.back().ok()) << i;
        ASSERT_TRUE(idle.back().send("GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    for (auto &c : idle)
        ASSERT_EQ(statusOf(c.readAnswer()), 404); // and then kept open, idle
    Api api = owner();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(api.get("auth/me").status, 200) << i;
}

TEST_F(ServerTest, ManySimultaneousConnectsAreAllAnswered)
{
    std::vector<RawConnection> all;
    for (int i = 0; i < 200; ++i)
        all.emplace_back(server.port());
    int answered = 0;
    for (auto &c : all)
        if (c.ok() && c.send("GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            && statusOf(c.readAnswer()) == 404)
            ++answered;
    EXPECT_EQ(answered, 200);
}

TEST_F(ServerTest, LoggedPathsCannotForgeLines)
{
    RawConnection c(server.port());
    ASSERT_TRUE(c.send("GET /lumora/v1/works%0d%0aGET%20/sahte%20200%201.0ms HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Connection: close\r\n\r\n"));
    EXPECT_EQ(statusOf(c.readAnswer()), 404);
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send("GET /lumora/v1/works\x1b[2J HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    raw.readAnswer();
    server.stop();
    std::ifstream in(server.dir() + "/server.log");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find("\nGET /sahte"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /lumora/v1/works%0d%0aGET%20/sahte%20200%201.0ms 404 "), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// The log line of every request read from the server's log, by a part of it.
std::string logLineWith(const ServerProcess &server, const std::string &part)
{
    std::ifstream in(server.dir() + "/server.log");
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos)
            return line;
    return {};
}

TEST_F(ServerTest, LoggedMethodsCannotForgeLinesAndUnreadRequestsAreTimedOnTheirOwn)
{
    // Threads that answered earlier requests, then a pause: a request that cannot be read must
    // not be timed from one of those.
    Api api = owner();
    ASSERT_EQ(api.get("auth/me").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < 3; ++i) {
        RawConnection c(server.port());
        ASSERT_TRUE(c.send("GE\x1b[2J\rT" + std::to_string(i) + " /lumora/v1/works HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string answer = c.readAnswer();
        EXPECT_EQ(statusOf(answer), 400) << answer;
    }
    server.stop();
    std::ifstream in(server.dir() + "/server.log");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    for (int i = 0; i < 3; ++i) {
        std::string line = logLineWith(server, "GE\\x1b[2J\\x0dT" + std::to_string(i) + " ");
        ASSERT_FALSE(line.empty()) << log;
        auto ms = line.rfind(' ');
        EXPECT_LT(std::stod(line.substr(ms + 1)), 1000.0) << line;
    }
}

// What the HTTP library answers by itself still carries the envelope and a Turkish message.
TEST_F(ServerTest, RequestsTheLibraryCannotReadGetTheEnvelope)
{
    struct Case
    {
        std::string request;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"GET /lumora/v1/" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, "İstek adresi çok uzun."},
        {"BOZUK /lumora/v1/works HTTP/1.1\r\nHost: x\r\n\r\n", 400, "İstek okunamadı."},
        {"GET /lumora/v1/works\r\n\r\n", 400, "İstek okunamadı."},
        {"GET /hic-yok HTTP/1.1\r\nHost: x\r\n\r\n", 404, "İstenen adres bulunamadı."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        RawConnection conn(server.port());
        ASSERT_TRUE(conn.send(c.request));
        std::string answer = conn.readAnswer();
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 300);
        json body = bodyOf(answer);
        EXPECT_EQ(body["success"], false) << answer.substr(0, 300);
        EXPECT_EQ(body["message"], c.message) << answer.substr(0, 300);
    }
}

// Bytes that are no UTF-8 cannot be searched for on PostgreSQL: refused alike on both backends.
TEST_F(ServerTest, QueriesThatAreNoUtf8AreRefusedAlike)
{
    Api api = owner();
    for (const char *path : {"works?q=%ff", "customers?q=ab%c3", "customers/search?q=a%80b", "works?q=%ed%a0%80abc",
                             "customers?q=%c0%af"}) {
        Reply r = api.get(path);
        EXPECT_EQ(r.status, 400) << path;
        EXPECT_EQ(r.message(), "İstek okunamadı.") << path;
    }
    EXPECT_EQ(api.get("customers?q=%c3%bc").status, 200); // "ü"
    EXPECT_EQ(api.get("works?q=%f0%9f%98%80").status, 200);
}

// Amounts far beyond any price are refused with their field's message, whatever their size,
// before they are turned into kuruş.
TEST_F(ServerTest, HugeAmountsGetTheirFieldsMessage)
{
    Api api = owner();
    json w = newWork(api, 100);
    const std::string payments = "works/" + std::to_string(w["id"].get<int64_t>()) + "/payments";
    auto work = [](const std::string &price, const std::string &qty, const std::string &advance) {
        return R"({"new_customer":{"name":"Büyük Tutar"},"items":[{"name":"Paça","qty":)" + qty + R"(,"price":)" + price
            + "}]" + (advance.empty() ? "" : R"(,"advance":)" + advance + R"(,"method":"nakit")") + "}";
    };
    struct Case
    {
        std::string path, body, message;
    };
    const Case cases[] = {
        {"works", work("9.2e16", "2", ""), "Fiyat çok büyük."},
        {"works", work("9.2e16", "1", ""), "Fiyat çok büyük."},
        {"works", work("92233720368547758.08", "3", ""), "Fiyat çok büyük."},
        {"works", work("1e309", "1", ""), "Fiyat çok büyük."},
        {"works", work("-1e309", "1", ""), "Fiyat sıfırdan küçük olamaz."},
        {"works", work("100", "1", "1e17"), "Peşin alınan tutar toplamı (100 ₺) aşamaz."},
        {"works", work("100", "1", "1e309"), "Peşin alınan tutar toplamı (100 ₺) aşamaz."},
        {payments, R"({"amount":1e17,"method":"nakit"})", "Geçerli bir tutar girin."},
        {payments, R"({"amount":1e309,"method":"nakit"})", "Geçerli bir tutar girin."},
        {payments, R"({"amount":-1e309,"method":"nakit"})", "Geçerli bir tutar girin."},
    };
    for (const Case &c : cases) {
        Reply r = api.raw("POST", c.path, c.body);
        EXPECT_EQ(r.status, 422) << c.body;
        EXPECT_EQ(r.message(), c.message) << c.body;
    }
    // A number in a text is only text.
    Reply named = api.raw("POST", "customers", R"({"name":"1e309 Terzi","consent_method":"yazili"})");
    EXPECT_EQ(named.status, 200) << named.message();
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM works"), server.count("SELECT COUNT(*) FROM works WHERE total >= 0"));
}

// A stolen session must not buy unlimited guesses at its account's password.
TEST_F(ServerTest, WrongCurrentPasswordsAreLimitedPerUser)
{
    Api ayse = as("ayse");
    Api demo = owner();
    auto change = [](Api &api, const std::string &current) {
        return api.post("account/password",
                        json{{"current", current}, {"new", "yeni-parola-9"}, {"repeat", "yeni-parola-9"}});
    };
    for (int i = 0; i < 5; ++i) {
        Reply r = change(ayse, "yanlis-" + std::to_string(i));
        EXPECT_EQ(r.status, 422) << i;
        EXPECT_EQ(r.message(), "Mevcut parola hatalı.");
    }
    Reply locked = change(ayse, kPassword);
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.message(), "Çok fazla hatalı parola denemesi. Lütfen 15 dakika sonra tekrar deneyin.");
    // The same account's sign-in counts with it; other accounts are not touched.
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 429);
    EXPECT_EQ(change(demo, "yanlis").status, 422);
    EXPECT_EQ(change(demo, kPassword).status, 200);

    server.setClock(server.clock() + 16 * 60);
    EXPECT_EQ(change(ayse, kPassword).status, 200);
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "ayse"}, {"password", "yeni-parola-9"}}).status,
              200);
}

int64_t residentKiB(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// Memory a request with a great many headers took goes back to the system once the server is
// idle, instead of staying with the process for good.
TEST_F(ServerTest, MemoryOfAHugeRequestIsGivenBackWhenIdle)
{
    Api api = owner();
    ASSERT_EQ(api.get("works").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const int64_t before = residentKiB(server.pid());
    std::string request = "GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 300000; ++i)
        request += "X-Kopya-" + std::to_string(i) + ": deger\r\n";
    request += "\r\n";
    {
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(request));
        std::string answer = c.readAnswer();
        EXPECT_NE(statusOf(answer), 0) << "no answer";
        EXPECT_EQ(bodyOf(answer)["success"], false);
    }
    const int64_t after = residentKiB(server.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const int64_t idle = residentKiB(server.pid());
    EXPECT_LT(idle, before + 8 * 1024) << "before " << before << " KiB, after the request " << after << " KiB";
    EXPECT_EQ(api.get("auth/me").status, 200);
}

// A body sent a byte at a time, each in time for the read timeout, is cut at the body's deadline.
TEST_F(ServerTest, ASlowBodyIsCutAtItsDeadline)
{
    server.stop();
    ASSERT_TRUE(server.start({"--body-timeout", "2"}));
    const std::string head
        = "POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(head + (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 100\r\n\r\n")));
        for (int i = 0; i < 4; ++i) {
            c.send(chunked ? "1\r\n \r\n" : " ");
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        std::string answer = c.readAnswer();
        EXPECT_EQ(statusOf(answer), 408) << answer;
        EXPECT_EQ(bodyOf(answer)["message"], "İstek zamanında tamamlanmadı. Lütfen tekrar deneyin.");
    }
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
}

// A client that connects and only then takes a few seconds to send its request is answered.
TEST_F(ServerTest, AFirstRequestAfterAPauseIsAnswered)
{
    RawConnection c(server.port());
    ASSERT_TRUE(c.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    ASSERT_TRUE(c.send("GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(statusOf(c.readAnswer()), 404);
}

// `n` connections opened at once, each sending one request: how many got an answer.
int burst(int port, int n)
{
    struct Conn
    {
        int fd = -1;
        bool sent = false;
        std::string in;
    };
    std::vector<Conn> conns(static_cast<size_t>(n));
    const std::string request = "GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    for (auto &c : conns) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t open = conns.size();
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        std::vector<Conn *> who;
        for (auto &c : conns)
            if (c.fd >= 0) {
                fds.push_back(pollfd{c.fd, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
                who.push_back(&c);
            }
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            Conn &c = *who[i];
            if (!fds[i].revents)
                continue;
            if (!c.sent) {
                c.sent = ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL)
                    == static_cast<ssize_t>(request.size());
                if (c.sent)
                    continue;
            } else {
                char buf[4096];
                ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
                if (got > 0) {
                    c.in.append(buf, static_cast<size_t>(got));
                    continue;
                }
                if (got < 0 && errno == EAGAIN)
                    continue;
            }
            ::close(c.fd);
            c.fd = -1;
            --open;
        }
    }
    int answered = 0;
    for (auto &c : conns) {
        if (c.fd >= 0)
            ::close(c.fd);
        answered += statusOf(c.in) == 404;
    }
    return answered;
}

// Bursts of simultaneous connects, one after another: every request gets its answer.
TEST_F(ServerTest, RoundsOfAThousandSimultaneousRequestsAreAllAnswered)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1200u) << "too few file descriptors for this test";
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(burst(server.port(), 1000), 1000) << "round " << round;
    EXPECT_EQ(owner().get("auth/me").status, 200);
}

// A request head over one of its limits is refused before its headers are kept: over 100
// headers, a header line over 8 KiB or a head over 32 KiB answer 431, a request line over 8 KiB 414.
TEST_F(ServerTest, HeadsOverTheirLimitsAreRefusedWithTheEnvelope)
{
    auto headers = [](int n, size_t valueSize) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "X-Alan-" + std::to_string(i) + ": " + std::string(valueSize, 'd') + "\r\n";
        return out;
    };
    struct Case
    {
        const char *name;
        std::string request;
        int status;
        const char *message;
    };
    const std::string get = "GET /lumora/v1/nowhere HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"99 headers", get + headers(98, 10) + "\r\n", 404, "İstenen adres bulunamadı."},
        {"101 headers", get + headers(100, 10) + "\r\n", 431, "İstek başlıkları çok büyük."},
        {"a 9 KiB header", get + headers(1, 9 * 1024) + "\r\n", 431, "İstek başlıkları çok büyük."},
        {"a 40 KiB head", get + headers(40, 1000) + "\r\n", 431, "İstek başlıkları çok büyük."},
        {"a 40 KiB request line", "GET /lumora/v1/" + std::string(40 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
         "İstek adresi çok uzun."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(server.port());
        conn.send(c.request); // may be cut short once the server has answered
        std::string answer = conn.readAnswer();
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 300);
        EXPECT_EQ(bodyOf(answer)["message"], c.message) << answer.substr(0, 300);
    }
    EXPECT_EQ(owner().get("auth/me").status, 200);
}

// A million headers (about 20 MB) cost the server no more than a small request: refused at the
// head's limit, the rest read and dropped.
TEST_F(ServerTest, AMillionHeadersAreRefusedWithoutBeingKept)
{
    Api api = owner();
    ASSERT_EQ(api.get("works").status, 200);
    const int64_t peakBefore = peakMemoryKiB(server.pid());
    std::string request = "GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 1000000; ++i)
        request += "X-Kopya-" + std::to_string(i) + ": deger\r\n";
    request += "\r\n";
    std::vector<std::thread> clients;
    std::mutex m;
    std::vector<std::string> answers;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            RawConnection c(server.port());
            c.send(request);
            std::string answer = c.readAnswer();
            std::lock_guard lock(m);
            answers.push_back(answer);
        });
    for (auto &t : clients)
        t.join();
    for (const std::string &answer : answers) {
        EXPECT_EQ(statusOf(answer), 431) << answer.substr(0, 300);
        EXPECT_EQ(bodyOf(answer)["message"], "İstek başlıkları çok büyük.");
    }
    const int64_t peakAfter = peakMemoryKiB(server.pid());
    EXPECT_LT(peakAfter, peakBefore + 16 * 1024) << "peak before " << peakBefore << " KiB, after " << peakAfter;
    EXPECT_EQ(api.get("auth/me").status, 200);
}

// A head sent a byte at a time, each in time for any per-read timeout, is cut at the head's
// deadline with a 408; a body alike (see ASlowBodyIsCutAtItsDeadline).
TEST_F(ServerTest, AHeadSentSlowlyIsCutAtItsDeadline)
{
    server.stop();
    ASSERT_TRUE(server.start({"--header-timeout", "2"}));
    RawConnection c(server.port());
    ASSERT_TRUE(c.send("GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Yavas: "));
    auto started = std::chrono::steady_clock::now();
    int sent = 0;
    // Far longer than the deadline: the server must cut it on its own.
    while (sent < 30 && c.send("a")) {
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (c.readable())
            break;
    }
    std::string answer = c.readAnswer();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(statusOf(answer), 408) << answer;
    EXPECT_EQ(bodyOf(answer)["message"], "İstek zamanında tamamlanmadı. Lütfen tekrar deneyin.");
    EXPECT_LT(seconds, 15.0) << "cut only after " << sent << " bytes";
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
}

// With the only worker busy and its queue full, a request is answered 503 with Retry-After
// rather than dropped, and the server serves again once the rush is over.
TEST_F(ServerTest, RequestsOverCapacityGet503WithRetryAfter)
{
    server.stop();
    ASSERT_TRUE(server.start({"--threads", "1", "--queue", "1"}));
    // Wrong passwords of three accounts, four each (no lock yet): each costs a password check.
    std::vector<RawConnection> conns;
    for (int i = 0; i < 12; ++i) {
        conns.emplace_back(server.port());
        ASSERT_TRUE(conns.back().ok());
    }
    const char *users[] = {"demo", "ayse", "mehmet"};
    for (int i = 0; i < 12; ++i) {
        std::string body = json{{"login", users[i % 3]}, {"password", "yanlis-parola"}}.dump();
        ASSERT_TRUE(conns[static_cast<size_t>(i)].send(
            "POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body));
    }
    std::map<int, int> statuses;
    for (auto &c : conns) {
        std::string answer = c.readAnswer();
        int status = statusOf(answer);
        ++statuses[status];
        if (status == 503) {
            EXPECT_NE(answer.find("\r\nRetry-After: "), std::string::npos) << answer;
            EXPECT_EQ(bodyOf(answer)["message"],
                      "Sunucu şu anda çok yoğun. Lütfen birkaç saniye sonra tekrar deneyin.");
        }
    }
    EXPECT_EQ(statuses[401] + statuses[503], 12) << "every request gets an answer";
    EXPECT_GE(statuses[503], 1);
    EXPECT_GE(statuses[401], 1);
    EXPECT_EQ(Api(server.port()).post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
}

TEST_F(ServerTest, StaffWithoutPaymentRightCannotListUnpaidWorks)
{
    Api boss = owner();
    newWork(boss, 250, 50);
    Api mehmet = as("mehmet");
    Reply list = mehmet.get("works");
    ASSERT_EQ(list.status, 200);
    EXPECT_FALSE(list.data()["counts"].contains("eksik"));
    EXPECT_TRUE(list.data()["counts"].contains("all"));
    EXPECT_EQ(mehmet.get("works?status=eksik").status, 403);

    Api ayse = as("ayse");
    EXPECT_TRUE(ayse.get("works").data()["counts"]["eksik"].is_number_integer());
    EXPECT_EQ(ayse.get("works?status=eksik").status, 200);
}

} // namespace
} // namespace lumora::test
