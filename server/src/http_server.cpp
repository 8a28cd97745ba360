/*
 * Accepts connections, reads requests, hands them to the router and writes the answers back. A
 * session loops through reading a head, routing it, reading the body, running the handler on a
 * worker and writing, then starts over or ends the connection. Two threads run the event loop;
 * each session stays on its own strand, so its members need no lock, and a worker posts its answer
 * back to that strand. Sessions share the server's atomic counters for open and busy connections,
 * which drive the connection limit and the shutdown. listen() must come before run(), which blocks
 * until stop().
 */
#include "http_server.h"

#include "request_parser.h"
#include "worker_pool.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using request_parsing::isParseError;
using request_parsing::kMaxLine;
using request_parsing::RequestParser;

namespace {

// A client that does not take its answer within this is dropped.
constexpr auto kWriteTimeout = std::chrono::seconds(60);
// After a refused request, what the client still sends is read and dropped for this long, so
// that it gets to read the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(5);
// Size of the buffer that discarded bytes are read into; its contents are never looked at.
constexpr size_t kDrainSize = 16 * 1024;

constexpr char kTooSlow[] = "İstek zamanında tamamlanmadı. Lütfen tekrar deneyin.";
constexpr char kUnreadable[] = "İstek okunamadı.";
constexpr char kTooLarge[] = "İstek çok büyük.";
constexpr char kHeadTooLarge[] = "İstek başlıkları çok büyük.";
constexpr char kUriTooLong[] = "İstek adresi çok uzun.";
constexpr char kBusy[] = "Sunucu şu anda çok yoğun. Lütfen birkaç saniye sonra tekrar deneyin.";
constexpr char kInternal[] = "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.";

// Process-wide, shared by every server in it, and atomic because sessions on both loop threads
// update them.
std::atomic<uint64_t> g_answered{0};
std::atomic<Clock::rep> g_lastAnswerAt{0};
// Held over the print and its flush, so that log lines of different sessions do not mix.
std::mutex g_logMutex;

// Takes what follows the last dot of the whole path, case-sensitively. "/v1.2/readme" gives
// "2/readme", which matches nothing and falls to the binary default.
const char *contentTypeOf(const std::string &path)
{
    auto dot = path.rfind('.');
    std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1);
    if (ext == "json")
        return "application/json";
    if (ext == "zip")
        return "application/zip";
    if (ext == "txt" || ext == "sha256")
        return "text/plain";
    return "application/octet-stream";
}

} // namespace

uint64_t requestsAnswered()
{
    return g_answered.load();
}

// Before the first answer this is the clock's epoch, not a real time. onWritten() stores the time
// before it raises the count, so a caller that has seen a count above zero reads a real one.
Clock::time_point lastAnswerAt()
{
    return Clock::time_point(Clock::duration(g_lastAnswerAt.load()));
}

// What the acceptor and the sessions share. The order of the members matters: they are built from
// top to bottom and destroyed in reverse.
struct HttpServer::Impl
{
    HttpServerOptions options;
    HttpRouter router;
    WorkerPool workers;
    std::atomic<size_t> open{0}; // connections
    std::atomic<size_t> busy{0}; // answers being made or sent
    std::atomic<bool> stopping{false};
    bool acceptPaused = false; // on the acceptor's strand
    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopAsked = false;
    // Last, so that connections still queued in the loop end before what they use.
    std::optional<asio::ssl::context> tls;
    asio::io_context ioc;
    tcp::acceptor acceptor{asio::make_strand(ioc)};

    // The pool is sized from the member `options`, not from `o`, which has already been moved
    // from; `options` must stay declared before `workers`.
    Impl(HttpServerOptions o, HttpRouter r)
        : options(std::move(o))
        , router(std::move(r))
        , workers(options.workers, options.maxQueued)
    {
    }

    void accept();
    void connectionClosed();
};

namespace {

// One connection, plain or TLS depending on Stream. Each pending operation holds a shared_ptr to
// the session, so it lives as long as something is outstanding and is destroyed once the last
// handler is gone. Completion handlers run on the strand the socket was accepted with.
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>>
{
public:
    template <class... A>
    Session(HttpServer::Impl &server, A &&...a)
        : m_server(server)
        , m_stream(std::forward<A>(a)...)
        , m_timer(m_stream.get_executor())
    {
    }
    // Runs on whichever thread drops the last reference, possibly a worker's, so it only changes
    // the atomic counts and posts to the acceptor's strand. The connection counts as open until
    // here, even after its socket was closed.
    ~Session()
    {
        setBusy(false);
        m_server.connectionClosed();
    }

    void start()
    {
        m_waitStart = Clock::now();
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            readRequest(true);
        } else {
            // The handshake gets a header deadline of its own; readRequest(true) then arms a new
            // one for the first head.
            arm(m_server.options.headerTimeout);
            m_stream.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](auto ec) {
                if (ec)
                    return self->closeNow();
                self->readRequest(true);
            });
        }
    }

private:
    tcp::socket &socket() { return beast::get_lowest_layer(m_stream); }

    // One deadline at a time: when it passes, whatever waits on the socket is cancelled.
    void arm(Clock::duration d)
    {
        // Cleared for each new wait, so that an ordinary error in it is not taken for a timeout.
        m_timedOut = false;
        m_timer.expires_after(d);
        // A deadline that passed just as its wait ended must not cut the next one short.
        m_timer.async_wait([self = this->shared_from_this(), gen = ++m_deadline](const beast::error_code &ec) {
            if (ec || gen != self->m_deadline)
                return;
            // Set before the cancel, as the cancelled operation ends with an ordinary error and
            // its handler tells a timeout by this flag. The socket is cancelled rather than closed
            // because a 408 may still have to be written to it.
            self->m_timedOut = true;
            beast::error_code ignored;
            self->socket().cancel(ignored);
        });
    }

    // The session's own flag makes repeated calls harmless: dispatch() and send() both set it for
    // one request, yet the server's count rises by one and falls by one.
    void setBusy(bool busy)
    {
        if (busy != m_busy) {
            m_busy = busy;
            if (busy)
                ++m_server.busy;
            else
                --m_server.busy;
        }
    }

    // Starts the next request with a new parser, while m_buffer is kept: a client that pipelines
    // may already have sent the next head along with the last request. Such leftover bytes skip
    // the idle wait and go straight to the header deadline.
    void readRequest(bool first)
    {
        m_parser = std::make_unique<RequestParser>();
        m_head = false;
        if (first || m_buffer.size() > 0) {
            // The first request's head must be whole within the header deadline of the connect.
            arm(m_server.options.headerTimeout);
            readHead();
            return;
        }
        // A stopping server does not begin another idle wait; a connection already waiting in one
        // is dropped when the loop stops.
        if (m_server.stopping)
            return closeNow();
        // Between requests: idle for the keep-alive time at most, then the head has its deadline
        // from its first byte on.
        arm(m_server.options.keepAlive);
        // Waits for raw bytes rather than for a head, so that the first byte can switch the short
        // idle deadline to the header one. commit() makes the n bytes visible to the parser.
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = this->shared_from_this()](const beast::error_code &ec, size_t n) {
                                     if (ec || n == 0)
                                         return self->closeNow();
                                     self->m_buffer.commit(n);
                                     self->m_waitStart = Clock::now();
                                     self->arm(self->m_server.options.headerTimeout);
                                     self->readHead();
                                 });
    }

    // Bytes read beyond the head stay in m_buffer, where readBody() or the next request finds
    // them.
    void readHead()
    {
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](const beast::error_code &ec, size_t) { self->onHead(ec); });
    }

    // The method and path of a request whose head could not be read, from its first line.
    void noteUnreadRequest()
    {
        // What the parser has stored is preferred. Otherwise the first line is cut from at most
        // 512 buffered bytes: "GET /a?x=1 HTTP/1.1" is logged as GET and /a. The query is left out
        // of the log either way.
        const HttpRequest &r = *m_parser->request;
        if (!r.method.empty()) {
            m_logMethod = r.method;
            m_logPath = r.target.substr(0, r.target.find('?'));
            return;
        }
        auto data = m_buffer.cdata();
        std::string_view text(static_cast<const char *>(data.data()), std::min<size_t>(data.size(), 512));
        text = text.substr(0, text.find("\r\n"));
        auto space = text.find(' ');
        m_logMethod = std::string(text.substr(0, space));
        if (space != std::string_view::npos) {
            std::string_view rest = text.substr(space + 1);
            rest = rest.substr(0, rest.find(' '));
            m_logPath = std::string(rest.substr(0, rest.find('?')));
        } else {
            m_logPath.clear();
        }
    }

    // Sorts out a failed head first, then routes a good one. A refusal must note the request
    // before refuse(), which discards the parser that noteUnreadRequest() reads from.
    void onHead(const beast::error_code &ec)
    {
        if (ec) {
            // Comes before the other error checks, because a passed deadline shows up here only as
            // a cancelled read. A new connection that sent nothing still gets a 408, as m_answered
            // is 0.
            if (m_timedOut) {
                // Nothing at all sent on a connection kept open: closed without a word.
                if (m_buffer.size() == 0 && m_answered > 0)
                    return closeNow();
                noteUnreadRequest();
                return refuse(408, kTooSlow);
            }
            if (ec == http::error::header_limit) {
                noteUnreadRequest();
                // A status set by the parser names the exact reason and wins over the guess made
                // from the buffer below.
                if (m_parser->refused == 414 || m_parser->refused == 431)
                    return refuse(m_parser->refused, m_parser->refused == 414 ? kUriTooLong : kHeadTooLarge);
                // The limit was met before the head was whole: a line that never ends is the
                // request line when no line break came yet.
                auto data = m_buffer.cdata();
                std::string_view text(static_cast<const char *>(data.data()), data.size());
                auto eol = text.find("\r\n");
                // A first line that did end but is longer than kMaxLine counts as too long as
                // well; in the remaining case the header fields used up the limit, hence 431.
                bool longLine = eol == std::string_view::npos || eol > kMaxLine;
                return refuse(longLine ? 414 : 431, longLine ? kUriTooLong : kHeadTooLarge);
            }
            if (ec == http::error::body_limit) {
                noteUnreadRequest();
                return refuse(413, kTooLarge);
            }
            if (isParseError(ec)) {
                noteUnreadRequest();
                return refuse(400, kUnreadable);
            }
            return closeNow(); // the client went away
        }
        // The logged duration starts once the head is whole, so a client slow to send its head
        // does not add to it.
        m_requestStart = Clock::now();
        HttpRequest &req = *m_parser->request;
        m_logMethod = req.method;
        std::string_view target = req.target;
        auto q = target.find('?');
        m_logPath = std::string(target.substr(0, q));
        // The target is split at '?' before decoding: "/a%3Fb?c=1" gives the path "/a?b" and the
        // parameter c=1. Decoding first would cut the path at the wrong place.
        req.path = percentDecoded(target.substr(0, q), false);
        if (q != std::string_view::npos)
            parseQuery(target.substr(q + 1), req.params);
        // Remembered in the session because write() has no access to the request and must leave
        // out the body of a HEAD answer.
        m_head = req.method == "HEAD";

        HttpPlan plan;
        // Runs on the strand, before any body is read. An exception becomes a 500 here instead of
        // escaping into the event loop.
        try {
            plan = m_server.router(req);
        } catch (const std::exception &) {
            plan.now = failureAnswer(500, kInternal);
        }
        if (plan.now) {
            // A body it may have is not read: the connection ends after the answer.
            if (!m_parser->is_done())
                plan.now->close = true;
            return send(std::move(*plan.now));
        }
        // Kept in the session while the body comes in; dispatch() takes it out again.
        m_work = std::move(plan.work);
        if (m_parser->is_done())
            return dispatch();
        arm(m_server.options.bodyTimeout);
        // Such a client holds its body back until it sees the interim answer. The text is static
        // because the buffer must outlive the asynchronous write, and the body deadline armed
        // above covers this write too.
        if (req.get_header_value("Expect") == "100-continue") {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(m_stream, asio::buffer(kContinue),
                              [self = this->shared_from_this()](const beast::error_code &ec, size_t) {
                                  if (ec)
                                      return self->closeNow();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    // Goes on with the parser that read the head, taking body bytes already in m_buffer first. The
    // timeout is tested before the other errors for the same reason as in onHead().
    void readBody()
    {
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](const beast::error_code &ec, size_t) {
                             if (!ec)
                                 return self->dispatch();
                             if (self->m_timedOut)
                                 return self->refuse(408, kTooSlow);
                             if (ec == http::error::body_limit)
                                 return self->refuse(413, kTooLarge);
                             if (isParseError(ec))
                                 return self->refuse(400, kUnreadable);
                             self->closeNow();
                         });
    }

    // Runs the handler on a worker, or answers 503 when every worker is taken and the queue full.
    void dispatch()
    {
        setBusy(true); // a stop waits for this answer
        // No deadline runs while the handler works. Raising the number also disarms an expiry that
        // is already queued, which cancel() can no longer stop.
        ++m_deadline;
        m_timer.cancel();
        auto request = m_parser->request;
        auto work = std::move(m_work);
        bool queued = m_server.workers.tryPost([self = this->shared_from_this(), request, work]() {
            HttpAnswer a;
            try {
                a = work(*request);
            } catch (const std::exception &) {
                a = failureAnswer(500, kInternal);
            }
            // Back to the session's strand: the worker itself touches neither the socket nor the
            // session's state.
            asio::post(self->m_stream.get_executor(), [self, a = std::move(a)]() mutable { self->send(std::move(a)); });
        });
        // The body has been read in full, so a 503 need not end the connection. Retry-After asks
        // the client to wait 2 seconds.
        if (!queued) {
            HttpAnswer busy = failureAnswer(503, kBusy);
            busy.set_header("Retry-After", "2");
            send(std::move(busy));
        }
    }

    // Answers a request whose head or body could not be read, and ends the connection.
    void refuse(int status, const char *message)
    {
        // When no head was completed there is no start time yet, so the duration is counted from
        // when the wait for this request began.
        if (m_requestStart == Clock::time_point())
            m_requestStart = m_waitStart;
        HttpAnswer a = failureAnswer(status, message);
        a.close = true;
        m_parser.reset(); // whatever it stored is freed now
        send(std::move(a));
    }

    // Keeps a response together with its serializer, which refers to `msg`. So `msg` must be
    // declared first, and the object must not move once built; write() puts it on the heap for
    // that.
    template <class Body> struct Out
    {
        explicit Out(http::response<Body> &&m)
            : msg(std::move(m))
            , sr(msg)
        {
        }
        http::response<Body> msg;
        http::response_serializer<Body> sr;
    };

    template <class Body> void fillHead(http::response<Body> &res, const HttpAnswer &a)
    {
        res.result(static_cast<unsigned>(a.status));
        res.version(11);
        if (!a.contentType.empty())
            res.set(http::field::content_type, a.contentType);
        // insert() rather than set(), so that a header given twice, such as Set-Cookie, is sent
        // twice.
        for (const auto &[name, value] : a.headers)
            res.insert(name, value);
    }

    // Common end of the three kinds of answer. prepare_payload() derives Content-Length from the
    // body, so a HEAD answer carries the length although only its header is written.
    template <class Body> void write(http::response<Body> &&res)
    {
        res.keep_alive(m_keepAlive);
        res.prepare_payload();
        auto out = std::make_shared<Out<Body>>(std::move(res));
        // Holds the message until onWritten(), since the asynchronous write only refers to it. The
        // pointer is untyped because the body type differs from answer to answer.
        m_out = out;
        arm(kWriteTimeout);
        auto done = [self = this->shared_from_this()](const beast::error_code &ec, size_t) { self->onWritten(ec); };
        if (m_head)
            http::async_write_header(m_stream, out->sr, std::move(done));
        else
            http::async_write(m_stream, out->sr, std::move(done));
    }

    // Picks the body's source in a fixed order: a file, then shared memory with an owner, then the
    // answer's own string. Runs on the strand and ends in exactly one write().
    void send(HttpAnswer a)
    {
        setBusy(true);
        if (m_requestStart == Clock::time_point())
            m_requestStart = m_waitStart;
        m_status = a.status;
        // After refuse() there is no parser, and the test for it keeps keep_alive() from being
        // called on null. Once the server is stopping, answers end their connection.
        m_keepAlive = !a.close && m_parser && m_parser->keep_alive() && !m_server.stopping;
        if (!a.file.empty()) {
            http::response<http::file_body> res;
            beast::error_code ec;
            res.body().open(a.file.c_str(), beast::file_mode::scan, ec);
            // The replacement answer has neither file nor owner, so it falls through to the string
            // body below.
            if (ec) {
                a = failureAnswer(500, kInternal);
            } else {
                fillHead(res, a);
                if (a.contentType.empty())
                    res.set(http::field::content_type, contentTypeOf(a.file));
                return write(std::move(res));
            }
        }
        if (a.owner) {
            // The span below only points at the shared bytes; holding the owner until onWritten()
            // keeps them alive during the write.
            m_owner = std::move(a.owner);
            http::response<http::span_body<const char>> res;
            fillHead(res, a);
            res.body() = http::span_body<const char>::value_type(a.shared.data(), a.shared.size());
            return write(std::move(res));
        }
        http::response<http::string_body> res;
        fillHead(res, a);
        res.body() = std::move(a.body);
        write(std::move(res));
    }

    // Counts and logs the answer even when the write failed; only afterwards does the error decide
    // what happens to the connection.
    void onWritten(const beast::error_code &ec)
    {
        auto now = Clock::now();
        ++m_answered;
        g_lastAnswerAt = now.time_since_epoch().count();
        ++g_answered;
        if (m_server.options.logRequests) {
            double ms = std::chrono::duration<double, std::milli>(now - m_requestStart).count();
            // Escaped before the lock is taken, so the mutex covers just the output.
            std::string method = loggedField(m_logMethod), path = loggedField(m_logPath);
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "%s %s %d %.1fms\n", method.c_str(), path.c_str(), m_status, ms);
            std::fflush(stderr);
        }
        // The message goes before the owner of the bytes it may point at, and both go before a
        // possibly long idle wait.
        m_out.reset();
        m_owner.reset();
        // Zero means that no head has been completed yet; refuse() and send() test for it.
        m_requestStart = {};
        m_waitStart = now;
        setBusy(false);
        if (ec)
            return closeNow();
        if (!m_keepAlive)
            return linger();
        readRequest(false);
    }

    // Ends the connection after a last answer: no more sending, and what the client still
    // sends is read and dropped for a while, so that the answer is not lost to a reset.
    void linger()
    {
        m_parser.reset();
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        // The buffer doubles as the mark of the first call. linger() runs again after every read,
        // but the deadline is armed once, so a client that sends a little every second is still
        // cut off after 5 seconds in total.
        if (!m_drain) {
            m_drain = std::make_unique<char[]>(kDrainSize);
            arm(kLingerTime);
        }
        socket().async_read_some(asio::buffer(m_drain.get(), kDrainSize),
                                 [self = this->shared_from_this()](const beast::error_code &ec, size_t) {
                                     if (ec)
                                         return self->closeNow();
                                     self->linger();
                                 });
    }

    // Closing the socket ends its pending operations with an error, and their handlers then
    // release the session. Calling it twice is harmless: socket errors are ignored and setBusy()
    // changes nothing the second time.
    void closeNow()
    {
        ++m_deadline;
        m_timer.cancel();
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
        setBusy(false);
    }

    HttpServer::Impl &m_server;
    Stream m_stream;
    asio::steady_timer m_timer;
    // Carries bytes over from one request to the next on the connection; 64 KiB is the most it can
    // hold.
    beast::flat_buffer m_buffer{64 * 1024};
    std::unique_ptr<RequestParser> m_parser;
    std::function<HttpAnswer(HttpRequest &)> m_work;
    std::shared_ptr<void> m_out;
    std::shared_ptr<const void> m_owner;
    std::unique_ptr<char[]> m_drain;
    // When the wait for the current request began, and when its head was complete.
    Clock::time_point m_waitStart, m_requestStart;
    std::string m_logMethod, m_logPath;
    uint64_t m_answered = 0, m_deadline = 0;
    int m_status = 0;
    bool m_timedOut = false, m_keepAlive = false, m_head = false, m_busy = false;
};

} // namespace

// Keeps one accept pending at a time. The handler runs on the acceptor's strand and starts the
// next accept itself, unless it stops or pauses. The new socket gets a strand of its own, so
// different sessions can run in parallel.
void HttpServer::Impl::accept()
{
    acceptor.async_accept(asio::make_strand(ioc), [this](const beast::error_code &ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open())
            return;
        if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored); // small answers must not wait for ACKs
            // Counted before the session exists, because its destructor takes the one off again.
            ++open;
            if (tls)
                std::make_shared<Session<asio::ssl::stream<tcp::socket>>>(*this, std::move(socket), *tls)->start();
            else
                std::make_shared<Session<tcp::socket>>(*this, std::move(socket))->start();
        } else if (ec == asio::error::no_descriptors) {
            // Out of descriptors: try again in a moment rather than spin.
            auto t = std::make_shared<asio::steady_timer>(acceptor.get_executor(), std::chrono::milliseconds(100));
            // The handler holds `t`; without that the timer would be destroyed on return and its
            // wait cancelled.
            t->async_wait([this, t](const beast::error_code &) { accept(); });
            return;
        }
        // Beyond the connection limit, new connections wait in the listen queue.
        if (open >= options.maxConnections) {
            acceptPaused = true;
            return;
        }
        accept();
    });
}

void HttpServer::Impl::connectionClosed()
{
    size_t left = --open;
    if (stopping || left >= options.maxConnections)
        return;
    // Several closings may post this at once. The flag is cleared on the strand by the first, so
    // only one accept is started again.
    asio::post(acceptor.get_executor(), [this] {
        if (acceptPaused && !stopping && open < options.maxConnections) {
            acceptPaused = false;
            accept();
        }
    });
}

HttpServer::HttpServer(HttpServerOptions options, HttpRouter router)
    : m(std::make_unique<Impl>(std::move(options), std::move(router)))
{
}

HttpServer::~HttpServer() = default;

int HttpServer::listen()
{
    if (!m->options.certFile.empty()) {
        m->tls.emplace(asio::ssl::context::tls_server);
        // Rules out everything older than TLS 1.2.
        m->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                            | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                            | asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        m->tls->use_certificate_chain_file(m->options.certFile);
        m->tls->use_private_key_file(m->options.keyFile, asio::ssl::context::pem);
    }
    tcp::resolver resolver(m->ioc);
    auto found = resolver.resolve(m->options.host, std::to_string(m->options.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service);
    if (found.empty())
        throw std::runtime_error("cannot resolve " + m->options.host);
    // Only the first address found is bound, even when the host name resolves to several.
    tcp::endpoint at = found.begin()->endpoint();
    m->acceptor.open(at.protocol());
    // Must be set before bind(). It allows a restart while connections of the previous run linger
    // in TIME_WAIT.
    m->acceptor.set_option(asio::socket_base::reuse_address(true));
    m->acceptor.bind(at);
    // Bursts of a thousand connects must queue rather than be dropped; the kernel caps it at somaxconn.
    m->acceptor.listen(4096);
    // Asked of the socket, because with port 0 the system chose the number.
    return m->acceptor.local_endpoint().port();
}

void HttpServer::run()
{
    // Posted before the threads start, so the loop has work from the beginning and the acceptor is
    // used only on its strand.
    asio::post(m->acceptor.get_executor(), [this] { m->accept(); });
    std::vector<std::thread> io;
    for (int i = 0; i < 2; ++i)
        io.emplace_back([this] { m->ioc.run(); });
    // Keeps the loop alive when nothing is pending in it, as when the acceptor is closed and the
    // last request is with a worker. Without it run() could return and the answer posted later
    // would never be sent.
    auto guard = asio::make_work_guard(m->ioc);
    {
        std::unique_lock lock(m->stopMutex);
        m->stopWake.wait(lock, [this] { return m->stopAsked; });
    }
    // Set before the acceptor closes, so that its cancelled handler returns instead of accepting
    // again.
    m->stopping = true;
    asio::post(m->acceptor.get_executor(), [this] {
        beast::error_code ignored;
        m->acceptor.close(ignored);
    });
    // Answers under way are finished; idle connections are simply closed.
    auto until = Clock::now() + std::chrono::seconds(10);
    while (m->busy > 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Whatever is still pending after the wait is abandoned. The loop threads are joined before
    // the workers stop; an answer a worker posts after that stays queued and is not sent.
    guard.reset();
    m->ioc.stop();
    for (auto &t : io)
        t.join();
    m->workers.stop();
}

// The flag is set under the mutex, so run() cannot miss it between its test and its wait. A stop()
// that comes before run() is remembered too.
void HttpServer::stop()
{
    {
        std::lock_guard lock(m->stopMutex);
        m->stopAsked = true;
    }
    m->stopWake.notify_all();
}

} // namespace lumora::server
