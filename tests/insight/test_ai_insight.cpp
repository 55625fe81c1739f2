// The AI client against a real HTTP server on loopback, started by the test.
#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

#include <httplib.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "insight/ai_insight.h"

using namespace ravelstone;
using namespace std::chrono_literals;

namespace {

// The results of failed and echoed calls are searched for this exact text, so it has to be
// distinctive enough not to turn up in an expected message by chance.
const QString kKey = QStringLiteral("sk-test-S3CRET-key-0042");
const QString kMissingKey =
    QStringLiteral("OpenAI API key not set. Set OPENAI_API_KEY environment variable.");
// exactRequest() pastes this text unescaped into a JSON string, so it must hold no quote,
// backslash or control character.
const std::string kSystem =
    "You are an expert in Windows event log analysis. Provide clear, concise, and actionable "
    "insights for incident response and troubleshooting.";

// The extra pair of braces makes "choices" an array of one object: answer_body("ok") gives
// {"choices":[{"message":{"content":"ok","role":"assistant"}}]}. The JSON library does the
// escaping, so content may hold quotes and newlines, but it must be valid UTF-8 or dump() throws.
std::string answer_body(const std::string& content) {
    return nlohmann::json{
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
        .dump();
}

// A chat-completions stand-in: records every request and answers with the scripted reply.
class LoopbackService final {
public:
    // Holds copies, because the server's own request object is gone once the handler has returned.
    // The headers are a multimap, so a header sent twice shows up as a count of 2.
    struct Request {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;
    };

    // The port is bound before the thread starts, so it is known as soon as construction ends. The
    // caller keeps ownership of the text behind host.
    explicit LoopbackService(const char* host = "127.0.0.1") : host_(host) {
        // Runs on the server's threads while the test runs on its own, so everything it shares
        // with the test is touched under mutex_.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            requests_.push_back({req.method, req.path, req.headers, req.body});
            // The request is recorded before this wait, so a test that timed out can still count
            // it. Waiting gives up the mutex, which lets requests() run meanwhile; the 60 s limit
            // ends the wait even if nothing releases it.
            if (hold_) {
                // Answer only when the test is over: the client must give up first.
                released_.wait_for(lock, 60s, [this] { return release_; });
            }
            res.status = status_;
            res.set_content(body_, content_type_);
        };
        // The pattern matches any path, and GET is taken as well as POST, so a request to a wrong
        // address is recorded for the test to see instead of getting a 404 that leaves no trace.
        server_.Post(".*", handler);
        server_.Get(".*", handler);
        port_ = server_.bind_to_any_port(host_);
        // listen_after_bind() blocks until the server is stopped, hence a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Without this wait a short test could reach the destructor's stop() before the server had
        // begun to run.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }

    // The order matters: a held handler is let go first, since the server cannot finish while one
    // of its handlers still waits; then the server stops, and only then can the join return.
    // Destroying a thread that was not joined would end the program.
    ~LoopbackService() {
        {
            // Setting the flag under the lock keeps the wake-up from falling between a handler's
            // check of release_ and its going to sleep.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    // Sets the one reply given to every later request, so call it before the client does.
    void reply(int status, std::string body, std::string content_type = "application/json") {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        content_type_ = std::move(content_type);
    }
    // Stays in force for the rest of the object's life; only the destructor lets held requests go.
    void hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Returns a copy, so the test can walk through it without the lock while the server may still
    // be adding to the original.
    std::vector<Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int port() const { return port_; }
    QString base_url(const char* scheme = "http") const {
        const QString host = QString::fromLatin1(host_);
        return QStringLiteral("%1://%2:%3/v1")
            .arg(QLatin1String(scheme), host.contains(':') ? '[' + host + ']' : host)
            .arg(port_);
    }

private:
    // Not a copy: the text must outlive this object, as base_url() reads it again later.
    const char* host_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the recorded requests, the scripted reply and both flags below.
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<Request> requests_;
    int status_ = 200;
    // With the status above this makes a complete default reply, so a test that doesn't care about
    // the answer can skip reply() and expect "ok".
    std::string body_ = answer_body("ok");
    std::string content_type_ = "application/json";
    bool hold_ = false;
    bool release_ = false;
};

// A loopback port with nothing listening on it.
int closed_port() {
    // Port 0 lets the system pick a free one.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    // Read before close(), since a server that is not listening reports port 0.
    const int port = server.serverPort();
    server.close();
    return port;
}

// A loopback port that accepts connections and never answers: any connection that reaches it
// is traffic that should not have happened.
class SilentListener final {
public:
    // A constructor can't report failure, so tests check listening() before they rely on the port.
    SilentListener() { listening_ = server_.listen(QHostAddress::LocalHost, 0); }
    bool listening() const { return listening_; }
    int port() const { return server_.serverPort(); }
    // Has no path, so that it can serve as a proxy address.
    QString url(const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port());
    }
    // Whether anything connected (the kernel queues the connection even while the client blocks
    // the event loop).
    bool contacted() {
        // Looks first at connections Qt has already taken in, then gives the system's queue up to
        // 200 ms to deliver one. Ask only after the client has returned; a "no" costs the whole
        // 200 ms.
        return server_.hasPendingConnections() || server_.waitForNewConnection(200);
    }

private:
    QTcpServer server_;
    bool listening_ = false;
};

// Routes every proxied request of the client to `listener` for the life of this object, as a
// proxy set in the user's environment would.
class ProxyEnvironment final {
public:
    // The listener must already be listening, because its port is read here once. All the old
    // values are saved before the first one is changed.
    explicit ProxyEnvironment(const SilentListener& listener) {
        for (const char* name : kNames) {
            // qgetenv() gives an empty array both for an unset variable and for one set to
            // nothing, so the difference is kept separately.
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        const QByteArray proxy = listener.url().toLatin1();
        // A name added here must be in kNames too, or its value would outlast this object and
        // reach later tests.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            qputenv(name, proxy);
        }
        // Either of these could exempt loopback hosts from the proxy, and a request that should
        // have shown up at the listener would pass unseen.
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }
    // Runs on early returns too, so a failed QCOMPARE does not leave the proxy set for the next
    // row.
    ~ProxyEnvironment() {
        for (const auto& [name, value, was_set] : saved_) {
            if (was_set) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }
    // A second copy would put the saved values back a second time, at some later moment.
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",   "no_proxy",
                                             "NO_PROXY"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

// The long default keeps a slow machine from turning other outcomes into timeouts; tests about
// waiting or unreachable addresses pass a shorter one.
AiServiceConfig config_for(const QString& base_url,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    return AiServiceConfig{kKey, base_url, timeout};
}

}  // namespace

// Qt Test runs each slot once per row of its _data() partner. Nearly all of them go through
// get_ai_insight(), which hands back failures as text in place of the answer, so one string
// comparison covers both. Each run builds its own service or listener, so no request or reply
// carries over between rows.
class AiInsightTest final : public QObject {
    Q_OBJECT
private slots:
    void exactRequest_data();
    void exactRequest();
    void promptCut_data();
    void promptCut();
    void answers_data();
    void answers();
    void transportFailures_data();
    void transportFailures();
    void timeoutEndsTheWait();
    void emptyKeySendsNothing();
    void addressesAccepted_data();
    void addressesAccepted();
    void addressesRefusedBeforeAnyTraffic_data();
    void addressesRefusedBeforeAnyTraffic();
    void responseBodyIsCapped_data();
    void responseBodyIsCapped();
    void baseUrlFromEnvironment_data();
    void baseUrlFromEnvironment();
    void cutCountsCodePoints_data();
    void cutCountsCodePoints();
};

void AiInsightTest::exactRequest_data() {
    QTest::addColumn<QString>("suffix");  // after the base URL as configured
    QTest::newRow("plain base URL") << QString();
    // Both rows expect the same path, so the slash must not be doubled: /v1/ still leads to
    // /v1/chat/completions.
    QTest::newRow("base URL with a slash") << QStringLiteral("/");
}

void AiInsightTest::exactRequest() {
    QFETCH(QString, suffix);
    LoopbackService service;
    service.reply(200, answer_body("The answer."));
    // Quotes, a backslash, newlines, a tab, accented letters and a character outside the 16-bit
    // range together exercise the JSON escaping and the UTF-8 conversion.
    const QString prompt = QStringLiteral(
        "Explain this Windows Event:\nEvent ID: 4625\nSource: \"Security\\Auditing\"\nLevel: "
        "Information\nUser: \u00e9l\u00e8ve\nMessage: An account failed to log on.\t\U0001F512");
    QCOMPARE(get_ai_insight(prompt, config_for(service.base_url() + suffix)),
             QStringLiteral("The answer."));

    // The copy needs a name: front() of a temporary would leave the reference below dangling.
    const auto requests = service.requests();
    QCOMPARE(requests.size(), size_t(1));
    const auto& request = requests.front();
    QCOMPARE(request.method, std::string("POST"));
    QCOMPARE(request.path, std::string("/v1/chat/completions"));
    // Counting first catches a default header sent alongside the intended one, which find() alone
    // would miss.
    QCOMPARE(request.headers.count("Content-Type"), size_t(1));
    QCOMPARE(request.headers.find("Content-Type")->second, std::string("application/json"));
    QCOMPARE(request.headers.count("Authorization"), size_t(1));
    QCOMPARE(request.headers.find("Authorization")->second, "Bearer " + kKey.toStdString());
    // "Expect: 100-continue" would make the client pause for the server's go-ahead before sending
    // the body.
    QCOMPARE(request.headers.count("Expect"), size_t(0));

    const std::string expected =
        "{\"model\":\"gpt-4o-mini\",\"messages\":[{\"role\":\"system\",\"content\":\"" + kSystem +
        "\"},{\"role\":\"user\",\"content\":\"Explain this Windows Event:\\nEvent ID: "
        "4625\\nSource: \\\"Security\\\\Auditing\\\"\\nLevel: Information\\nUser: "
        "\xC3\xA9l\xC3\xA8ve\\nMessage: An account failed to log on.\\t\xF0\x9F\x94\x92\"}],"
        "\"max_tokens\":512,\"temperature\":0.3}";
    QCOMPARE(request.body, expected);
}

void AiInsightTest::promptCut_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("sent");
    const QString a6000(6000, QLatin1Char('a'));
    // One code point but two QChars, so it tells the two ways of counting apart.
    const QString smile = QStringLiteral("\U0001F600");
    QTest::newRow("7000 cut to 6000") << QString(7000, QLatin1Char('a')) << a6000;
    QTest::newRow("6000 whole") << a6000 << a6000;
    QTest::newRow("5999 whole") << a6000.left(5999) << a6000.left(5999);
    // 5999 letters and the emoji are 6000 code points but 6001 QChars; a cut by QChars would leave
    // half of the emoji.
    QTest::newRow("emoji as the 6000th")
        << a6000.left(5999) + smile + QStringLiteral("bbb") << a6000.left(5999) + smile;
    QTest::newRow("emoji as the 6001st") << a6000 + smile << a6000;
    QString smiles7000;
    QString smiles6000;
    for (int i = 0; i < 7000; ++i) {
        smiles7000 += smile;
        if (i < 6000) {
            smiles6000 += smile;
        }
    }
    // The expected text is 6000 code points, which is 12000 QChars.
    QTest::newRow("7000 emoji") << smiles7000 << smiles6000;
    // Each of these takes two bytes in UTF-8, so a limit counted in bytes would stop at 3000 of
    // them.
    QTest::newRow("non-ASCII counted as characters")
        << QString(7000, QChar(0x00e9)) << QString(6000, QChar(0x00e9));
    // An empty prompt is still sent: promptCut() expects one request here as well.
    QTest::newRow("empty") << QString() << QString();
}

void AiInsightTest::promptCut() {
    QFETCH(QString, prompt);
    QFETCH(QString, sent);
    LoopbackService service;
    // The returned answer is ignored, since only what reached the service matters here.
    get_ai_insight(prompt, config_for(service.base_url()));
    const auto requests = service.requests();
    QCOMPARE(requests.size(), size_t(1));
    const auto body = nlohmann::json::parse(requests.front().body);
    QCOMPARE(body["messages"][1]["content"].get<std::string>(), sent.toStdString());
    // The limit applies to the user's text alone; the system message stays whole.
    QCOMPARE(body["messages"][0]["content"].get<std::string>(), kSystem);
}

void AiInsightTest::answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Fixes the type of each value, because a row's data must match the column types exactly.
    auto row = [](const char* name, int status, const std::string& body, const QString& text) {
        QTest::newRow(name) << status << QByteArray::fromStdString(body) << text;
    };
    // Only the ends are trimmed; the blank line and the indent inside the answer stay.
    row("answer trimmed", 200, answer_body("\n\n  Line one\n\n  Line two \t\n"),
        QStringLiteral("Line one\n\n  Line two"));
    // The literal is split because a \x escape takes in every hex digit that follows, and the "e"
    // would become part of \x9F.
    row("non-ASCII answer", 200,
        answer_body(" Gr\xC3\xBC\xC3\x9F"
                    "e \xF0\x9F\x91\x8B "),
        QStringLiteral("Gr\u00fc\u00dfe \U0001F44B"));
    row("first choice taken", 200,
        R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})",
        QStringLiteral("one"));
    row("201 is success", 201, answer_body("made"), QStringLiteral("made"));
    row("401 with message", 401,
        R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error"}})",
        QStringLiteral("OpenAI API error: HTTP 401: Incorrect API key provided."));
    // Only the key itself is replaced: the words around it and the closing full stop survive.
    row("401 echoing the key", 401,
        R"({"error":{"message":"Incorrect API key provided: )" + kKey.toStdString() + R"(."}})",
        QStringLiteral("OpenAI API error: HTTP 401: Incorrect API key provided: [key hidden]."));
    // A service may echo what it was sent in its answer too.
    row("answer echoing the key", 200, answer_body("The key " + kKey.toStdString() + " works."),
        QStringLiteral("The key [key hidden] works."));
    row("500 with message", 500, R"({"error":{"message":"The server had an error."}})",
        QStringLiteral("OpenAI API error: HTTP 500: The server had an error."));
    // An error body that yields no message adds nothing, so the result ends after the status; the
    // 429 row shows the same for valid JSON.
    row("500 page", 500, "<html>Internal error</html>",
        QStringLiteral("OpenAI API error: HTTP 500"));
    row("429 without message", 429, R"({"error":{"code":"rate_limit"}})",
        QStringLiteral("OpenAI API error: HTTP 429"));
    row("not JSON", 200, "<html>hello</html>",
        QStringLiteral("OpenAI API error: response is not JSON"));
    row("empty body", 200, "", QStringLiteral("OpenAI API error: response is not JSON"));
    row("array", 200, "[1,2]", QStringLiteral("OpenAI API error: response is not a JSON object"));
    // From here on each row breaks the reply one level further in, from choices through message to
    // content, and each break has its own text.
    row("no choices", 200, R"({"id":"chatcmpl-1","object":"chat.completion"})",
        QStringLiteral("OpenAI API error: response has no choices"));
    row("empty choices", 200, R"({"choices":[]})",
        QStringLiteral("OpenAI API error: empty choices"));
    row("choices not an array", 200, R"({"choices":{"message":{"content":"x"}}})",
        QStringLiteral("OpenAI API error: choices is not an array"));
    row("choice without message", 200, R"({"choices":[{"text":"x"}]})",
        QStringLiteral("OpenAI API error: response has no message"));
    row("message without content", 200, R"({"choices":[{"message":{"role":"assistant"}}]})",
        QStringLiteral("OpenAI API error: message has no content"));
    // A null is present but of the wrong type, so it is reported differently from a missing
    // content.
    row("null content", 200, R"({"choices":[{"message":{"content":null}}]})",
        QStringLiteral("OpenAI API error: content is not a string"));
    row("number content", 200, R"({"choices":[{"message":{"content":42}}]})",
        QStringLiteral("OpenAI API error: content is not a string"));
}

void AiInsightTest::answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    LoopbackService service;
    // Even the HTML bodies go out labelled application/json, so the "not JSON" results have to
    // come from the body itself.
    service.reply(status, body.toStdString());
    const QString result = get_ai_insight(QStringLiteral("prompt"), config_for(service.base_url()));
    QCOMPARE(result, expected);
    QVERIFY(!result.contains(kKey));
    QCOMPARE(service.requests().size(), size_t(1));  // sent once, never retried
}

void AiInsightTest::transportFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("connection refused")
        << QStringLiteral("refused") << QStringLiteral("OpenAI API error: connection refused");
    // The prefix ends in a colon and a space because the detail after it depends on the TLS
    // library; the test only asks that there is some.
    QTest::newRow("TLS to a plain HTTP server")
        << QStringLiteral("tls") << QStringLiteral("OpenAI API error: TLS failure: ");
}

void AiInsightTest::transportFailures() {
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    LoopbackService service;
    // The https case points at the same plain HTTP server, whose reply cannot be a TLS handshake.
    // In the refused case the service runs but is not addressed.
    const QString base = kind == QStringLiteral("refused")
                             ? QStringLiteral("http://127.0.0.1:%1/v1").arg(closed_port())
                             : service.base_url("https");
    const QString result = get_ai_insight(QStringLiteral("prompt"), config_for(base));
    QVERIFY2(result.startsWith(prefix), qPrintable(result));
    QVERIFY(result.size() > prefix.size() || kind == QStringLiteral("refused"));
    QVERIFY(!result.contains(kKey));
    // The TLS handshake never got as far as an HTTP request.
    for (const auto& request : service.requests()) {
        QVERIFY(request.headers.count("Authorization") == 0);
    }
}

// The service records the request and then stays silent, so the client's own 1000 ms limit has to
// end the call. The count of one also shows that a timeout is not followed by a second try.
void AiInsightTest::timeoutEndsTheWait() {
    LoopbackService service;
    service.hold();
    const QString result =
        get_ai_insight(QStringLiteral("prompt"), config_for(service.base_url(), 1000ms));
    QCOMPARE(result, QStringLiteral("OpenAI API error: request timed out."));
    QCOMPARE(service.requests().size(), size_t(1));
}

void AiInsightTest::emptyKeySendsNothing() {
    LoopbackService service;
    // Everything but the key is usable, so the empty key alone decides the result.
    const AiServiceConfig config{QString(), service.base_url(), 20000ms};
    QCOMPARE(get_ai_insight(QStringLiteral("prompt"), config), kMissingKey);
    // Not even a connection attempt: a closed port would answer the same way.
    const AiServiceConfig nowhere{QString(), QStringLiteral("http://127.0.0.1:1/v1"), 20000ms};
    QCOMPARE(get_ai_insight(QStringLiteral("prompt"), nowhere), kMissingKey);
    QVERIFY(service.requests().empty());
}

void AiInsightTest::addressesAccepted_data() {
    QTest::addColumn<QByteArray>("bind");  // the service's loopback address
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");  // empty: as bound
    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1") << "http" << QString();
    QTest::newRow("scheme in capitals") << QByteArray("127.0.0.1") << "HTTP" << QString();
    QTest::newRow("localhost") << QByteArray("127.0.0.1") << "http"
                               << "localhost";
    QTest::newRow("LocalHost") << QByteArray("127.0.0.1") << "http"
                               << "LocalHost";
    QTest::newRow("elsewhere in 127/8") << QByteArray("127.0.0.2") << "http" << QString();
    QTest::newRow("::1") << QByteArray("::1") << "http" << QString();
}

void AiInsightTest::addressesAccepted() {
    // Plain HTTP to this machine goes straight there, never through a proxy that the
    // environment names (it would carry the key off the machine in clear text).
    QFETCH(QByteArray, bind);
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    LoopbackService service(bind.constData());
    if (service.port() <= 0) {
        QSKIP("This machine cannot listen on that loopback address");
    }
    // Declared before the environment that points to it, so on the way out the variables are
    // restored before the listener closes.
    SilentListener proxy;
    QVERIFY(proxy.listening());
    const ProxyEnvironment environment(proxy);
    const QString base =
        host.isEmpty() ? service.base_url(scheme.toLatin1().constData())
                       : QStringLiteral("%1://%2:%3/v1").arg(scheme, host).arg(service.port());
    // "ok" is the service's default reply, so getting it proves that the direct route worked.
    QCOMPARE(get_ai_insight(QStringLiteral("prompt"), config_for(base, 5000ms)),
             QStringLiteral("ok"));
    QCOMPARE(service.requests().size(), size_t(1));
    QVERIFY(!proxy.contacted());
}

void AiInsightTest::addressesRefusedBeforeAnyTraffic_data() {
    QTest::addColumn<QString>("base");  // "{listener}" stands for the silent listener's port
    QTest::addColumn<QString>("expected");
    const QString plain_http = QStringLiteral(
        "OpenAI API error: plain http:// is allowed only to this machine; use https:// for %1");
    const QString scheme = QStringLiteral(
        "OpenAI API error: the service address must use https:// (or http:// to "
        "this machine)");
    const QString invalid =
        QStringLiteral("OpenAI API error: the service address is not a valid URL");
    // Off this machine, reached through the proxy that the environment names.
    QTest::newRow("http to a named host")
        << "http://api.example.com/v1" << plain_http.arg("api.example.com");
    QTest::newRow("http to a private address")
        << "http://10.1.2.3/v1" << plain_http.arg("10.1.2.3");
    // The host must be compared whole: a check for how it begins would let this row and the next
    // one through.
    QTest::newRow("localhost as a subdomain")
        << "http://localhost.example.com/v1" << plain_http.arg("localhost.example.com");
    QTest::newRow("127.0.0.1 as a subdomain")
        << "http://127.0.0.1.example.com/v1" << plain_http.arg("127.0.0.1.example.com");
    // What stands before the @ is a user name; the host is api.example.com, and the message has to
    // name that one.
    QTest::newRow("user part naming localhost")
        << "http://localhost@api.example.com/v1" << plain_http.arg("api.example.com");
    // Other protocols, even to this machine.
    QTest::newRow("ftp") << "ftp://127.0.0.1:{listener}/v1" << scheme;
    QTest::newRow("telnet") << "telnet://127.0.0.1:{listener}" << scheme;
    QTest::newRow("dict") << "dict://127.0.0.1:{listener}/d:x" << scheme;
    QTest::newRow("file") << "file:///etc/hostname" << scheme;
    // Without a scheme this is not taken as a URL at all, so it gets the "not a valid URL" text
    // rather than the one about https.
    QTest::newRow("no scheme") << "127.0.0.1:{listener}/v1" << invalid;
    QTest::newRow("empty") << "" << invalid;
}

void AiInsightTest::addressesRefusedBeforeAnyTraffic() {
    QFETCH(QString, base);
    QFETCH(QString, expected);
    SilentListener listener;
    QVERIFY(listener.listening());
    const ProxyEnvironment environment(listener);
    // The port is known only now, so it is filled in here; rows without the placeholder stay as
    // they are.
    base.replace(QStringLiteral("{listener}"), QString::number(listener.port()));
    const QString result = get_ai_insight(QStringLiteral("prompt"), config_for(base, 2000ms));
    QCOMPARE(result, expected);
    // The listener is both the proxy and the target of the {listener} rows, so this one check
    // covers either route.
    QVERIFY(!listener.contacted());
}

// The limit is 4 MiB, or 4194304 bytes: 3145728 bytes of content pass and 5242880 do not. In the
// last row the size is reported instead of the HTTP 500.
void AiInsightTest::responseBodyIsCapped_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("content_bytes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("3 MiB answer") << 200 << 3 * 1024 * 1024 << false;
    QTest::newRow("5 MiB answer") << 200 << 5 * 1024 * 1024 << true;
    QTest::newRow("5 MiB error page") << 500 << 5 * 1024 * 1024 << true;
}

void AiInsightTest::responseBodyIsCapped() {
    QFETCH(int, status);
    QFETCH(int, content_bytes);
    QFETCH(bool, refused);
    LoopbackService service;
    // An 'x' needs no escaping, so the body is the content plus a few dozen bytes of JSON and
    // stays on the intended side of the limit.
    const std::string content(static_cast<size_t>(content_bytes), 'x');
    service.reply(status, answer_body(content));
    const QString result = get_ai_insight(QStringLiteral("prompt"), config_for(service.base_url()));
    if (refused) {
        QCOMPARE(result, QStringLiteral("OpenAI API error: response larger than 4 MiB"));
    } else {
        // The whole text must come back: a large answer is not shortened.
        QCOMPARE(result, QString::fromStdString(content));
    }
}

void AiInsightTest::baseUrlFromEnvironment_data() {
    QTest::addColumn<QByteArray>("value");  // "-" for unset
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("https://api.openai.com/v1");
    QTest::newRow("unset") << QByteArray("-") << fallback;
    QTest::newRow("empty") << QByteArray("") << fallback;
    QTest::newRow("blank") << QByteArray("  ") << fallback;
    // The spaces around the address are dropped, which is also why a blank value counts as not
    // set.
    QTest::newRow("set") << QByteArray(" http://127.0.0.1:8080/v1 ")
                         << QStringLiteral("http://127.0.0.1:8080/v1");
}

void AiInsightTest::baseUrlFromEnvironment() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("OPENAI_BASE_URL");
    const bool had = qEnvironmentVariableIsSet("OPENAI_BASE_URL");
    if (value == "-") {
        qunsetenv("OPENAI_BASE_URL");
    } else {
        qputenv("OPENAI_BASE_URL", value);
    }
    // The result is kept and the variable restored before the comparison, because a failing
    // QCOMPARE returns at once and would skip the restoring.
    const QString result = ai_base_url_from_environment();
    if (had) {
        qputenv("OPENAI_BASE_URL", saved);
    } else {
        qunsetenv("OPENAI_BASE_URL");
    }
    QCOMPARE(result, expected);
}

void AiInsightTest::cutCountsCodePoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    const QString smile = QStringLiteral("\U0001F600");
    // With a limit of 2 the letter and the emoji stay, which is three QChars.
    QTest::newRow("pair kept whole")
        << QStringLiteral("a") + smile + "b" << 2 << QStringLiteral("a") + smile;
    // The emoji no longer fits, so it goes entirely rather than leaving its first half.
    QTest::newRow("pair not split") << QStringLiteral("a") + smile << 1 << QStringLiteral("a");
    // 0xD83D is the first half of a pair, but no second half follows, so it counts as one and "b"
    // as the other.
    QTest::newRow("lone high surrogate counts as one")
        << QString(QChar(0xD83D)) + "bc" << 2 << QString(QChar(0xD83D)) + "b";
    QTest::newRow("shorter text whole") << QStringLiteral("abc") << 10 << QStringLiteral("abc");
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
}

void AiInsightTest::cutCountsCodePoints() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, expected);
    QCOMPARE(cut_to_code_points(text, max), expected);
}

QTEST_GUILESS_MAIN(AiInsightTest)
#include "test_ai_insight.moc"
