#include "foundation/HXIdentityServer.h"
#include "foundation/IdentityManagerServer.h"
#include "support/BackendTestServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

// The application quitting with backend requests in flight, as when the user quits during a request: worker threads
// send requests, some answered and some never, and the event loop ends after a varying share of the answers. Qt's
// network thread must be gone by then, before the application object goes away: an event it delivers while the
// application's destructor runs crashes the program. Exit codes: 0 clean, 2 no answer came, 3 the network thread
// outlived the event loop; a crash or a sanitizer's report shows as a signal or its own code.
namespace {

bool networkThreadRunning()
{
    // Linux cuts thread names to 15 characters: "QNetworkAccessManager thread" shows as this.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM"))
            return true;
    }
    return false;
}

// A thread that has finished its work leaves the task list a moment later.
bool networkThreadEnds()
{
    const QDeadlineTimer deadline(1000);
    while (networkThreadRunning() && !deadline.hasExpired())
        QThread::msleep(1);
    return !networkThreadRunning();
}

} // namespace

int main(int argc, char** argv)
{
    using hx::test::TestEnvironment;
    TestEnvironment::reset();
    QCoreApplication app(argc, argv);
    hx::test::BackendTestServer backend;
    backend.answer(R"({"routes": [
        {"path": "/api1/Configuration/labelsettings/", "json": {"support": "s"}},
        {"path": "/api1/helper/avdefinitionserver/", "stall": true}]})");

    constexpr int kWorkers = 4;
    constexpr int kRequestsPerWorker = 4;
    const int quitAfter = QRandomGenerator::global()->bounded(1, kWorkers * kRequestsPerWorker + 1);
    int answered = 0;
    const auto countAnswer = [&answered, quitAfter](auto&&...) {
        if (++answered == quitAfter)
            QCoreApplication::quit();
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&countAnswer]() {
            IdentityManagerServer::getAvUpdateServersForLabelID({}, [](auto&&...) {});
            for (int r = 0; r < kRequestsPerWorker; ++r) {
                HXIdentityServer::sharedManager().labelsettingsForLabelID(QStringLiteral("30000"), QStringLiteral("d"),
                    {}, 0, QStringLiteral("en"), QStringLiteral("1"), countAnswer);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    QTimer::singleShot(10000, &app, []() { QCoreApplication::exit(2); });
    const int code = QCoreApplication::exec();
    if (code != 0)
        return code;
    return networkThreadEnds() ? 0 : 3;
}
