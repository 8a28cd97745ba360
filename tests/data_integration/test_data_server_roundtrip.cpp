/*
 * Drives the remote repositories against a real server process over loopback HTTP. initTestCase
 * starts the server on a fresh database, learns its port from a file, logs in, and builds four
 * repositories on one ApiClient and one token source. The test methods then write through a
 * repository and read back what the server kept. They share the server, its database and the
 * client's count of reused answers, so their order can matter. The work and customer tests remove
 * the records they create, while the settings test leaves its changes in the temporary database.
 */
#include "core/network/api_client.h"
#include "features/customers/data/customers_repository.h"
#include "features/settings/data/settings_repository.h"
#include "features/sms/data/sms_repository.h"
#include "features/works/data/works_repository.h"
#include "support/fake_token_source.h"
#include "support/test_await.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumora;

namespace {

// Given to the server at start-up and sent again in the login request, so both sides must use this
// one value.
const QString kPassword = QStringLiteral("demo-parola-1");

} // namespace

class TestDataServerRoundtrip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the test methods, which is why they use the
    // repositories without testing the pointers.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString bin = qEnvironmentVariable("LUMORA_SERVER_BIN");
        QVERIFY2(QFile::exists(bin), "LUMORA_SERVER_BIN does not name the server");
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_server.setProgram(bin);
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the number
        // actually chosen is known only from the port file. The three seeded customers are what
        // the later check on the size of the customer list relies on.
        m_server.setArguments({QStringLiteral("--db"), m_dir.filePath(QStringLiteral("shop.db")),
                               QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--seed"),
                               QStringLiteral("demo"), QStringLiteral("--seed-customers"), QStringLiteral("3"),
                               QStringLiteral("--demo-password"), kPassword, QStringLiteral("--port-file"), portFile,
                               QStringLiteral("--quiet")});
        // The server's error output goes straight to the test's own, so the reason for a failed
        // start can be read there.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        // A started process is not yet a listening one; the port file is the signal. A file that
        // does not exist has size 0 too, so absent and empty both keep the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(portFile).size() > 0, 20000);
        QFile f(portFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // toInt() gives 0 for text that is not a number, so the check below rejects a malformed
        // file as well as a zero port.
        const int port = f.readAll().trimmed().toInt();
        QVERIFY(port > 0);

        m_api = std::make_unique<ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port)));
        Json login = Json::object();
        login["login"] = "demo";
        login["password"] = json::ss(kPassword);
        const auto answer = test::await(m_api->post(QStringLiteral("auth/login"), login));
        QVERIFY(answer);
        // The repositories below take their token from this source, so the login must have
        // succeeded before they can make authorised requests.
        m_tokens.token = json::text(*answer.value, "token");
        QVERIFY(!m_tokens.token->isEmpty());
        m_works = std::make_unique<RemoteWorksRepository>(*m_api, m_tokens);
        m_customers = std::make_unique<RemoteCustomersRepository>(AuthedApi(*m_api, m_tokens));
        m_settings = std::make_unique<RemoteSettingsRepository>(AuthedApi(*m_api, m_tokens));
        m_sms = std::make_unique<RemoteSmsRepository>(AuthedApi(*m_api, m_tokens));
    }

    void cleanupTestCase()
    {
        // The server is asked to end first and is killed only if it is still running after five
        // seconds.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }

    // Takes one work through creation, ready, full payment, delivery and deletion. Every step uses
    // the id from the first answer, so a failed check ends the whole chain.
    void workLifeCycle()
    {
        NewWork w;
        w.name = QStringLiteral("Deneme Müşteri");
        w.phone = QStringLiteral("05329998877");
        // 2 × 75 + 1 × 50.5 gives the total of 200.5. The advance of 100 leaves 100.5, which is
        // the amount paid in cash further down.
        w.items = {{QStringLiteral("Paça kısaltma"), 2, 75}, {QStringLiteral("Fermuar"), 1, 50.5}};
        w.dueDate = QDate::currentDate().addDays(5);
        w.note = QStringLiteral("acil");
        w.advance = 100;
        w.method = PaymentMethod::card;
        const auto created = test::await(m_works->create(w));
        QVERIFY(created);
        // Refers into created, which lives until the method ends, so the id stays readable even
        // after the work is deleted on the server.
        const WorkDetail &work = created.value->work;
        QVERIFY(work.id > 0);
        QVERIFY(!work.receiptNo.isEmpty());
        QCOMPARE(work.total, 200.5);
        QCOMPARE(work.paid.value_or(0), 100.0);
        QCOMPARE(work.remaining(), 100.5);
        QCOMPARE(work.status, WorkStatus::inProgress);
        QCOMPARE(work.items.size(), 2);
        QCOMPARE(work.note, std::optional<QString>(QStringLiteral("acil")));

        const auto read = test::await(m_works->get(work.id));
        QVERIFY(read);
        QCOMPARE(read.value->receiptNo, work.receiptNo);
        QCOMPARE(read.value->customerName, QStringLiteral("Deneme Müşteri"));
        QVERIFY(read.value->payments.has_value());
        // The advance comes back as the work's only payment, with the method given at creation.
        QCOMPARE(read.value->payments->size(), 1);
        QCOMPARE(read.value->payments->first().method, PaymentMethod::card);

        const auto ready = test::await(m_works->setStatus(work.id, WorkStatus::ready, true));
        QVERIFY(ready);
        QCOMPARE(ready.value->work.status, WorkStatus::ready);
        QVERIFY(ready.value->work.readyAt.has_value());

        const auto paid = test::await(m_works->addPayment(work.id, PaymentMethod::cash, 100.5));
        QVERIFY(paid);
        // 200.5 − 100 − 100.5 must be exactly zero: QCOMPARE's tolerance for doubles is relative
        // and leaves no room at 0. These amounts have exact binary forms, so no rounding remainder
        // appears.
        QCOMPARE(paid.value->work.remaining(), 0.0);
        QCOMPARE(paymentState(paid.value->work.total, paid.value->work.paid).label, QStringLiteral("Ödendi"));

        const auto delivered = test::await(m_works->setStatus(work.id, WorkStatus::delivered));
        QVERIFY(delivered);
        QCOMPARE(delivered.value->work.status, WorkStatus::delivered);

        const auto listed = test::await(m_works->list(WorkFilter::delivered, 1, QStringLiteral("Deneme Müşteri")));
        QVERIFY(listed);
        // Looks for the id instead of expecting a single row, since the search may also match
        // other delivered works.
        QVERIFY(std::any_of(listed.value->items.cbegin(), listed.value->items.cend(),
                            [&](const WorkListItem &i) { return i.id == work.id; }));

        QVERIFY(test::await(m_works->remove(work.id)));
        const auto gone = test::await(m_works->get(work.id));
        QVERIFY(!gone);
        QVERIFY(gone.errorAs<ApiException>().has_value());
        // Asking for the status code as well keeps a broken connection from passing as a deleted
        // work.
        QCOMPARE(gone.errorAs<ApiException>()->statusCode(), std::optional<int>(404));

        const auto due = test::await(m_works->defaultDueDate());
        QVERIFY(due);
        // The day of slack accepts a due time that falls earlier today.
        QVERIFY(*due.value > QDateTime::currentDateTime().addDays(-1));
    }

    // Reading the same thing again costs the server no body: it answers 304 and the kept body
    // is used. A write in between brings the new state, never the kept one.
    void rereadsAreAnsweredNotModified()
    {
        NewWork w;
        w.name = QStringLiteral("Tekrar Okunan");
        w.phone = QStringLiteral("05324445566");
        w.items = {{QStringLiteral("Etek boyu"), 1, 90}};
        w.dueDate = QDate::currentDate().addDays(3);
        const auto created = test::await(m_works->create(w));
        QVERIFY(created);
        const std::int64_t id = created.value->work.id;

        // The counter belongs to the client all tests share, so only the difference from this
        // point counts. The first read of a new id has no kept answer and leaves it at before; the
        // second raises it to before + 1.
        const int before = m_api->reusedAnswers();
        const auto first = test::await(m_works->get(id));
        QVERIFY(first);
        QCOMPARE(m_api->reusedAnswers(), before);
        const auto again = test::await(m_works->get(id));
        QVERIFY(again);
        QCOMPARE(m_api->reusedAnswers(), before + 1);
        // The count alone shows only that a kept body was used; these comparisons show that it
        // still yields the same work.
        QCOMPARE(again.value->receiptNo, first.value->receiptNo);
        QCOMPARE(again.value->status, WorkStatus::inProgress);
        QCOMPARE(again.value->items.size(), 1);

        QVERIFY(test::await(m_works->setStatus(id, WorkStatus::ready, false)));
        const auto changed = test::await(m_works->get(id));
        QVERIFY(changed);
        QCOMPARE(changed.value->status, WorkStatus::ready);
        // The status change made the kept answer stale, so this read got a full body and the count
        // stays at before + 1.
        QCOMPARE(m_api->reusedAnswers(), before + 1);

        // The large list is read off the UI thread from the same kept answer.
        const auto list = test::await(m_customers->list());
        QVERIFY(list);
        const auto listAgain = test::await(m_customers->list());
        QVERIFY(listAgain);
        // Only the second list read may add one, giving before + 2. This relies on no earlier test
        // having read the customer list through this client, because then the first read could be
        // answered from a kept body too.
        QCOMPARE(m_api->reusedAnswers(), before + 2);
        QCOMPARE(listAgain.value->items.size(), list.value->items.size());
        QVERIFY(listAgain.value->items.size() >= 3);
        QVERIFY(test::await(m_works->remove(id)));
    }

    void customerWithSmsCode()
    {
        const QString phone = QStringLiteral("05321112233");
        const auto sent = test::await(m_customers->sendVerificationCode(phone, QStringLiteral("Kod Müşteri")));
        QVERIFY(sent);
        QVERIFY(!sent.value->text.isEmpty());
        // The code travels by SMS; a wrong one must be refused by the server with its own text.
        CustomerInput in;
        in.name = QStringLiteral("Kod Müşteri");
        in.phone = phone;
        in.consentMethod = ConsentMethod::sms;
        // Six digits like a real code, so it differs in value and not in length.
        in.code = QStringLiteral("000000");
        const auto refused = test::await(m_customers->save(in));
        QVERIFY(!refused);
        QVERIFY(refused.errorAs<ApiException>().has_value());
        QVERIFY(!refused.errorAs<ApiException>()->message().isEmpty());

        // Without a real SMS provider the server logs the message with the code; read it from there.
        const auto overview = test::await(m_sms->overview());
        QVERIFY(overview);
        QString code;
        for (const SmsLog &log : overview.value->logs) {
            // Takes the first verification message that holds six digits in a row. Without a match
            // captured(0) is empty, so the search goes on to the next entry.
            if (log.type == QLatin1String("dogrulama") && code.isEmpty()) {
                code = QRegularExpression(QStringLiteral("\\d{6}")).match(log.message).captured(0);
                // The text meant for display leaves the code out, while the raw message still
                // carries it.
                QCOMPARE(log.displayMessage(), QStringLiteral("Doğrulama kodu gönderildi"));
            }
        }
        QVERIFY(!code.isEmpty());
        // Only the code changes between the two attempts, so this success shows that the code
        // caused the refusal and that one wrong try does not use up the right code.
        in.code = code;
        const auto saved = test::await(m_customers->save(in));
        QVERIFY(saved);
        QVERIFY(saved.value->id > 0);
        const auto detail = test::await(m_customers->get(saved.value->id));
        QVERIFY(detail);
        QCOMPARE(detail.value->name, QStringLiteral("Kod Müşteri"));
        QCOMPARE(detail.value->consentMethod, ConsentMethod::sms);
        QVERIFY(detail.value->consentAt.has_value());
        // The outer spaces and the cut-off second word are deliberate: the search must still find
        // the full name.
        const auto found = test::await(m_customers->search(QStringLiteral(" Kod Müş ")));
        QVERIFY(found);
        QVERIFY(std::any_of(found.value->cbegin(), found.value->cend(),
                            [&](const CustomerRef &r) { return r.id == saved.value->id; }));
        QVERIFY(test::await(m_customers->remove(saved.value->id)));
    }

    void settingsRoundTrip()
    {
        const auto before = test::await(m_settings->load());
        QVERIFY(before);
        // Starts from the loaded settings, so fields this test does not touch are sent back as
        // they were.
        BusinessSettings s = *before.value;
        // Turkish letters and an ampersand show that the text survives encoding in both
        // directions.
        s.firmaAdi = QStringLiteral("Terzi Işıl & Şule");
        s.varsayilanTeslimGun = 6;
        // Flipping the loaded value guarantees a real change whatever the demo shop starts with.
        s.smsOnayZorunlu = !s.smsOnayZorunlu;
        QVERIFY(test::await(m_settings->save(s)));
        const auto after = test::await(m_settings->load());
        QVERIFY(after);
        QCOMPARE(after.value->firmaAdi, s.firmaAdi);
        QCOMPARE(after.value->varsayilanTeslimGun, 6);
        QCOMPARE(after.value->smsOnayZorunlu, s.smsOnayZorunlu);
    }

private:
    // Declared first and so destroyed last: the folder holding the database outlives the server
    // process object.
    QTemporaryDir m_dir;
    QProcess m_server;
    // Declared before the repositories built on it, so they are destroyed first; the same holds
    // for m_tokens.
    std::unique_ptr<ApiClient> m_api;
    test::FakeTokenSource m_tokens;
    std::unique_ptr<RemoteWorksRepository> m_works;
    std::unique_ptr<RemoteCustomersRepository> m_customers;
    std::unique_ptr<RemoteSettingsRepository> m_settings;
    std::unique_ptr<RemoteSmsRepository> m_sms;
};

QTEST_GUILESS_MAIN(TestDataServerRoundtrip)
#include "test_data_server_roundtrip.moc"
