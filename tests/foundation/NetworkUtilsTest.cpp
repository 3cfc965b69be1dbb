/*
 * Runs both reachability checks of NetworkUtils against one local server and one closed port, so
 * no outside network is needed. For each probe address the asynchronous check runs first, started
 * from the test thread, then the blocking one on a worker thread, and each result is compared with
 * its own column of the table.
 */
#include "foundation/NetworkUtils.h"
#include "support/BackendTestServer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

using hx::test::BackendTestServer;
using hx::test::LogCapture;
using hx::test::TestEnvironment;

TEST(NetworkUtilsTest, ReachabilityFollowsWhetherTheProbePageDownloads)
{
    BackendTestServer backend;
    backend.answer(R"({"routes": [{"path": "/ok", "body": "success"}, {"path": "/empty", "body": ""}]})");
    // Listening picks a free port, and closing it leaves an address that refuses connections. The
    // port is read before close(), since it is 0 afterwards.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl closedUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(closed.serverPort()));
    closed.close();
    const QString base = backend.server().baseUrl().toString();

    struct Case
    {
        QUrl probe;
        bool asyncOnline;
        bool syncOnline;
    };
    // An empty body is where the two checks differ: the asynchronous one counts the finished
    // download as online, the blocking one does not.
    const Case cases[] = {
        { QUrl(base + QStringLiteral("/ok")), true, true },
        { QUrl(base + QStringLiteral("/empty")), true, false },
        { closedUrl, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe.toString().toStdString());
        NetworkUtils::setProbeUrl(c.probe);
        int calls = 0;
        QString message = QStringLiteral("unset");
        NetworkUtils::checkIsInternetAvailableWithCompletion([&](const QString& m) { ++calls, message = m; });
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return calls == 1; }));
        EXPECT_EQ(message, c.asyncOnline ? QString() : QStringLiteral("No internet"));

        LogCapture log;
        // -1 means the worker has not finished; it stores 1 for online and 0 for offline.
        std::atomic<int> online { -1 };
        std::thread worker([&]() { online = NetworkUtils::checkIsInternetAvailable() ? 1 : 0; });
        // The server answers from this thread's event loop while the worker waits.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return online >= 0; }, 10000));
        worker.join();
        EXPECT_EQ(online == 1, c.syncOnline);
        EXPECT_TRUE(log.contains(c.syncOnline ? QStringLiteral("|NetworkUtils| Device Network Status: ONLINE")
                                              : QStringLiteral("|NetworkUtils| Device Network Status: OFFLINE")));
    }
}
