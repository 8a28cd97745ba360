// LmScreenTask: the error ladder, stale answers, one save at a time, and a screen that goes away.
#include "core/json/json.h"
#include "core/network/api_exception.h"
#include "core/widgets/lm_screen_task.h"

#include "support/gate.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

using namespace lumora;
using test::Gate;

// Registers std::exception_ptr with the meta-type system, so errorLadder_data() can use it as a
// column and QFETCH can take it out again. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A screen with one task and a record of what reached it.
class Screen : public QWidget
{
public:
    // The screen hands itself to the task as its first argument. The logout lambda only captures
    // `this`, so it may name `logouts`, which is initialised after `task`.
    explicit Screen(LmScreenTask::Mode mode = LmScreenTask::Mode::Latest)
        : task(new LmScreenTask(
            this, [this] { ++logouts; }, mode))
    {
    }

    // Screen has no destructor that deletes this; screenGoneMidRequest() checks that the task goes
    // away together with the screen.
    LmScreenTask *task;
    QList<int> answers;
    QList<LmTaskError> errors;
    int logouts = 0;

    // Runs a call that answers `value` (or throws `error`) when `gate` opens, at once without one.
    bool load(int value, std::shared_ptr<Gate> gate = {}, std::exception_ptr error = {})
    {
        // The inner lambda copies gate, value and error, because the call may go on long after
        // load() has returned. The result is what run() says about accepting the call, not whether
        // the call succeeded.
        return task->run<int>([gate, value, error] { return test::answerAfter(gate, value, error); },
                              [this](int v) { answers << v; }, [this](const LmTaskError &e) { errors << e; });
    }
};

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data() has
// added, and each run builds its own Screen.
class TestScreenTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorLadder_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        // True gives the call a gate that the test opens after its first checks; false passes no
        // gate, so the answer is ready as soon as the call starts.
        QTest::addColumn<bool>("waits");
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("logouts");
        // An empty message means that the error callback must not be called at all; the next two
        // columns are then not looked at.
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<bool>("isApiError");

        // Takes the error by its own type, so the exception_ptr holds a real ApiException or
        // ParseError. Through a reference to a base class the copy would be sliced and would land
        // on another rung of the ladder.
        const auto fail = [](auto e) { return std::make_exception_ptr(e); };
        QTest::newRow("answer") << std::exception_ptr() << true << 1 << 0 << QString() << -1 << false;
        QTest::newRow("answer already there") << std::exception_ptr() << false << 1 << 0 << QString() << -1 << false;
        // A 401 reaches only the logout callback: one logout, no answer and no entry in `errors`.
        QTest::newRow("401 signs out, shows nothing")
            << fail(ApiException(apitext::sessionExpired, 401)) << true << 0 << 1 << QString() << -1 << false;
        QTest::newRow("401 already there")
            << fail(ApiException(apitext::sessionExpired, 401)) << false << 0 << 1 << QString() << -1 << false;
        QTest::newRow("server message") << fail(ApiException(QStringLiteral("Bu müşteri silinemez."), 409)) << true << 0
                                        << 0 << QStringLiteral("Bu müşteri silinemez.") << 409 << true;
        // Without a status code it still counts as an API error and keeps its own text, unlike the
        // rows below, whose text is replaced by unexpectedErrorText.
        QTest::newRow("no answer") << fail(ApiException(apitext::unreachable, std::nullopt, true)) << true << 0 << 0
                                   << apitext::unreachable << -1 << true;
        QTest::newRow("unreadable answer")
            << fail(ParseError("works[0].id: not an integer")) << true << 0 << 0 << unexpectedErrorText << -1 << false;
        QTest::newRow("other error") << fail(std::runtime_error("disk")) << false << 0 << 0 << unexpectedErrorText << -1
                                     << false;
        // An int is thrown here, which a handler for std::exception would not catch, so this row
        // needs the task to handle any thrown type.
        QTest::newRow("not even an exception") << fail(42) << true << 0 << 0 << unexpectedErrorText << -1 << false;
    }

    void errorLadder()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, waits);
        QFETCH(int, answers);
        QFETCH(int, logouts);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(bool, isApiError);

        Screen screen;
        // Attached before the call starts, so it sees both changes: running turned on and turned
        // off again.
        QSignalSpy running(screen.task, &LmScreenTask::runningChanged);
        auto gate = waits ? std::make_shared<Gate>() : nullptr;
        QVERIFY(screen.load(5, gate, error));
        // Never inside run(), even when the answer is already there.
        QVERIFY(screen.task->isRunning());
        // No event has been processed since run(), so nothing may have reached the screen yet, not
        // even in the rows without a gate.
        QVERIFY(screen.answers.isEmpty() && screen.errors.isEmpty() && screen.logouts == 0);
        if (gate)
            gate->open();
        // Keeps the event loop turning until the task has finished; a plain QVERIFY would look
        // before the answer could be delivered.
        QTRY_VERIFY(!screen.task->isRunning());
        QCOMPARE(running.count(), 2);

        QCOMPARE(screen.answers.size(), answers);
        if (answers)
            QCOMPARE(screen.answers.first(), 5);
        QCOMPARE(screen.logouts, logouts);
        QCOMPARE(screen.errors.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            const LmTaskError &e = screen.errors.first();
            QCOMPARE(e.message, message);
            // Turns the table's -1 back into an empty optional, so a missing status is told apart
            // from any real code.
            QCOMPARE(e.statusCode, status < 0 ? std::nullopt : std::optional<int>(status));
            QCOMPARE(e.isApiError, isApiError);
        }
    }

    void latestDropsStaleAnswers_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("newest answers first") << true;
        QTest::newRow("oldest answers first") << false;
    }

    // The first run would answer 1 and the second fails with 500, so the two lists show which run
    // was heard: an entry in `answers` could only come from the stale one.
    void latestDropsStaleAnswers()
    {
        QFETCH(bool, newestFirst);
        Screen screen;
        auto first = std::make_shared<Gate>();
        auto second = std::make_shared<Gate>();
        QVERIFY(screen.load(1, first));
        QVERIFY(screen.load(2, second, std::make_exception_ptr(ApiException(QStringLiteral("Hata"), 500))));
        // The number counts the runs started, so the second call has made it 2 while both are
        // still waiting.
        QCOMPARE(screen.task->number(), 2);
        // Created after both starts, so it must count exactly one change, the end of the newest
        // run. A second signal would mean that the stale run had changed the state too.
        QSignalSpy running(screen.task, &LmScreenTask::runningChanged);

        (newestFirst ? second : first)->open();
        (newestFirst ? first : second)->open();
        QTRY_VERIFY(!screen.task->isRunning());
        // Gives the stale run a further chance to deliver something wrongly before the lists are
        // checked.
        QCoreApplication::processEvents();
        // Only the newest run is heard, whatever the order.
        QCOMPARE(screen.answers, QList<int>());
        QCOMPARE(screen.errors.size(), 1);
        QCOMPARE(screen.errors.first().statusCode, 500);
        QCOMPARE(running.count(), 1);

        // After a drop nothing of the running call is heard either.
        auto third = std::make_shared<Gate>();
        QVERIFY(screen.load(3, third));
        screen.task->drop();
        // drop() ends the running state at once, while the gate is still closed; the answer
        // released below must then find no listener.
        QVERIFY(!screen.task->isRunning());
        third->open();
        QCoreApplication::processEvents();
        QVERIFY(screen.answers.isEmpty());
    }

    void exclusiveRunsOneAtATime()
    {
        Screen screen(LmScreenTask::Mode::Exclusive);
        auto gate = std::make_shared<Gate>();
        QVERIFY(screen.load(1, gate));
        int started = 0;
        // Calls run() directly instead of load(), so that `started` can show whether the start
        // function was called.
        const bool second = screen.task->run<int>(
            [&started] {
                ++started;
                return test::answerAfter(nullptr, 2);
            },
            [&screen](int v) { screen.answers << v; });
        // A refused call returns false, never calls its start function and takes no number: the
        // number stays 1.
        QVERIFY(!second);
        QCOMPARE(started, 0);
        QCOMPARE(screen.task->number(), 1);

        gate->open();
        QTRY_COMPARE(screen.answers, QList<int>{1});
        QVERIFY(!screen.task->isRunning());
        // Once the first call has finished, the same task accepts a new one; the refused value 2
        // never appears in the list.
        QVERIFY(screen.load(3));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(screen.answers, (QList<int>{1, 3}));
    }

    void voidTasksAndStartsThatThrow()
    {
        Screen screen(LmScreenTask::Mode::Exclusive);
        int saved = 0;
        auto gate = std::make_shared<Gate>();
        // The result type is taken from `start`.
        QVERIFY(screen.task->run([gate] { return test::finishAfter(gate); }, [&saved] { ++saved; }));
        gate->open();
        QTRY_COMPARE(saved, 1);

        // Without a co_await or co_return this lambda is an ordinary function, so it throws while
        // the task is being started and no coroutine ever exists. run() must still return true and
        // report the error later, from the event loop.
        QVERIFY(screen.task->run<int>([]() -> QCoro::Task<int> { throw std::logic_error("no call made"); },
                                      [&saved](int) { ++saved; },
                                      [&screen](const LmTaskError &e) { screen.errors << e; }));
        QVERIFY(screen.errors.isEmpty());
        QTRY_COMPARE(screen.errors.size(), 1);
        QCOMPARE(screen.errors.first().message, unexpectedErrorText);
        QVERIFY(!screen.task->isRunning());
        QCOMPARE(saved, 1);
    }

    void screenGoneMidRequest_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::newRow("call still running") << true;
        QTest::newRow("answer not yet delivered") << false;
    }

    // The callbacks touch the screen: under AddressSanitizer a late call would be a use after free.
    void screenGoneMidRequest()
    {
        QFETCH(bool, waits);
        // Shared with the callbacks and not kept in the screen, so the count can still be read
        // after the screen is deleted.
        auto calls = std::make_shared<int>(0);
        auto gate = waits ? std::make_shared<Gate>() : nullptr;
        auto *screen = new Screen;
        QPointer<LmScreenTask> task = screen->task;
        screen->task->run<int>([gate] { return test::answerAfter(gate, 8); },
                               [screen, calls](int v) {
                                   screen->answers << v;
                                   ++*calls;
                               },
                               [screen, calls](const LmTaskError &e) {
                                   screen->errors << e;
                                   ++*calls;
                               });
        // Deleted before the gate opens, or, without a gate, before the event loop has had a
        // chance to deliver the finished answer.
        delete screen;
        // The QPointer turns null when its object is destroyed, which proves that the task went
        // with its screen.
        QVERIFY(!task);
        if (gate)
            gate->open();
        QCoreApplication::processEvents();
        QCOMPARE(*calls, 0);
    }
};

QTEST_MAIN(TestScreenTask)
#include "test_screen_task.moc"
