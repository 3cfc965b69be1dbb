/*
 * Runs named blocks on threads of their own and makes an operation wait for the ones it depends
 * on. start() goes to run() at once when the operation is ready, or through startWhenReady() on a
 * waiting thread; run() launches the block, and completeOperation() marks the end and wakes the
 * waiters. The operations share one mutex and condition variable for finishing, while m_mutex
 * guards each one's name, block, message and dependencies. The finishing mutex is taken first
 * where both are held, so code holding m_mutex must not go on to take it.
 */
#include "foundation/HXOperation.h"

#include "foundation/HXFormat.h"
#include "platform/Log.h"

#include <exception>
#include <thread>

namespace {

// Every finished operation wakes the operations waiting for their dependencies. Never destroyed: waiting threads
// may outlive static destruction at exit.
struct Finishing
{
    std::mutex mutex;
    std::condition_variable changed;
};

Finishing& finishing()
{
    static Finishing* instance = new Finishing;
    return *instance;
}

void logMain(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), level, text);
}

void logMain(const QString& text)
{
    logMain(hx::LogLevel::Info, text);
}

// A block that fails on its own is not a reason to leave its dependents waiting for ever.
constexpr qint64 kFailedBlockCode = 1;

} // namespace

HXOperation::HXOperation(const QString& name, Block block)
    : m_name(name)
    , m_block(std::move(block))
{
}

HXOperation::Pointer HXOperation::operationNamed(const QString& name, Block block)
{
    Pointer operation(new HXOperation(name, std::move(block)));
    logMain(hx::format(QStringLiteral("[HXOperation init] name: \"%@\""), name));
    return operation;
}

QString HXOperation::name() const
{
    std::lock_guard locker(m_mutex);
    return m_name;
}

void HXOperation::setName(const QString& name)
{
    std::lock_guard locker(m_mutex);
    m_name = name;
}

QString HXOperation::label() const
{
    return hx::format(QStringLiteral("[HXOperation: \"%@\"]"), name());
}

void HXOperation::addDependency(const Pointer& dependency)
{
    // An operation that depended on itself could never become ready, and isReady() dereferences
    // the entries without a null check.
    if (!dependency || dependency.get() == this)
        return;
    std::lock_guard locker(m_mutex);
    m_dependencies.push_back(dependency);
}

std::vector<HXOperation::Pointer> HXOperation::dependencies() const
{
    std::lock_guard locker(m_mutex);
    return m_dependencies;
}

bool HXOperation::isReady() const
{
    const std::vector<Pointer> all = dependencies();
    std::size_t finished = 0;
    for (const Pointer& dependency : all) {
        if (!dependency->isFinished())
            continue;
        ++finished;
        // A cancelled dependency counts only once it has finished, and it does not cancel this
        // operation: the line is logged and the count goes on.
        if (dependency->isCancelled())
            logMain(label() + QStringLiteral(" canceled."));
    }
    return finished == all.size();
}

QString HXOperation::previousDependencyText() const
{
    const std::vector<Pointer> all = dependencies();
    if (all.empty())
        return QString();
    // Reports the dependency added last, which need not be the one that finished last.
    return hx::format(QStringLiteral("{ \"resultCode\": %lu, \"PreviousOperationType\": \"%@\". }."),
        all.back()->resultCode(), all.back()->className());
}

void HXOperation::start()
{
    // The atomic exchange lets one caller through even when several threads call start() together.
    if (m_startRequested.exchange(true))
        return;
    if (isReady()) {
        run();
        return;
    }
    // Wait on a thread of its own so that start() returns at once, as it does for a ready operation.
    std::thread([self = shared_from_this()] { self->startWhenReady(); }).detach();
}

void HXOperation::startWhenReady()
{
    Finishing& f = finishing();
    std::unique_lock locker(f.mutex);
    // The readiness check runs with the finishing mutex held, so a dependency cannot complete
    // between the check and the wait unnoticed. cancel() does not end this wait: a cancelled
    // operation still waits for its dependencies before run() finishes it.
    while (!isReady())
        f.changed.wait_for(locker, std::chrono::seconds(1));
    // run() takes the same mutex on its cancelled path, and std::mutex is not recursive, so
    // keeping it here would deadlock.
    locker.unlock();
    run();
}

void HXOperation::run()
{
    // The flag is read once, here; a cancel() that comes after this leaves the block running.
    if (isCancelled()) {
        logMain(label()
            + hx::format(QStringLiteral(" execution-canceled. State: { \"resultCode\": %lu, \"prev-dep\": \"%@\" }."),
                resultCode(), previousDependencyText()));
        m_finished.store(true);
        std::lock_guard wake(finishing().mutex);
        finishing().changed.notify_all();
        return;
    }
    m_executing.store(true);
    std::thread([self = shared_from_this()] {
        logMain(self->label() + QStringLiteral(" user-block-begin."));
        Block block;
        {
            // The block is copied out and called without the lock, because it may call setName()
            // or setResultMessage() on its own operation, which lock m_mutex again.
            std::lock_guard locker(self->m_mutex);
            block = self->m_block;
        }
        QString failure;
        try {
            if (block)
                block(self);
            else
                failure = QStringLiteral("no block");
        } catch (const std::exception& exception) {
            failure = QString::fromUtf8(exception.what());
        } catch (...) {
            failure = QStringLiteral("unknown exception");
        }
        // Null means that the block returned normally. The operation is not completed here, since
        // the block may have handed its work to another thread that calls completeOperation()
        // later.
        if (failure.isNull()) {
            logMain(self->label()
                + hx::format(
                    QStringLiteral(" user-block-done: Results: { \"resultCode\": %lu }."), self->resultCode()));
            return;
        }
        logMain(self->label()
            + hx::format(
                QStringLiteral(" user-block-done FAILED. State: { \"resultCode\": %lu, \"exception\": \"%@\" }."),
                self->resultCode(), failure));
        // A code the block set before it threw is kept; only 0 is replaced, so that a failure
        // cannot pass for success.
        if (self->resultCode() == 0)
            self->setResultCode(kFailedBlockCode);
        self->setResultMessage(failure);
        self->completeOperation();
    }).detach();
}

void HXOperation::completeOperation()
{
    // Under the lock, so that whoever waits for this operation sees its last line logged.
    Finishing& f = finishing();
    std::lock_guard locker(f.mutex);
    if (m_finished.load())
        return;
    logMain(label() + QStringLiteral(" completion-begin."));
    // Finished is set before executing is cleared, so no other thread sees a started operation as
    // neither running nor finished.
    m_finished.store(true);
    m_executing.store(false);
    const qint64 code = resultCode();
    if (code == 0)
        logMain(label() + QStringLiteral(" completion-done."));
    else
        logMain(hx::LogLevel::Default,
            label() + hx::format(QStringLiteral(" completion-done: { \"resultCode\": %lu }."), code));
    f.changed.notify_all();
}

bool HXOperation::waitUntilFinished(std::chrono::milliseconds timeout) const
{
    Finishing& f = finishing();
    std::unique_lock locker(f.mutex);
    return f.changed.wait_for(locker, timeout, [this] { return isFinished(); });
}

HXOperation::Pointer HXOperation::copy() const
{
    std::lock_guard locker(m_mutex);
    return Pointer(new HXOperation(m_name, m_block));
}

QString HXOperation::resultMessage() const
{
    std::lock_guard locker(m_mutex);
    return m_resultMessage;
}

void HXOperation::setResultMessage(const QString& message)
{
    std::lock_guard locker(m_mutex);
    m_resultMessage = message;
}

void HXOperation::setErrorMessage(const QString& message)
{
    logMain(label() + hx::format(QStringLiteral(" setErrorMessage: { \"errorMessage\": \"%@\" }."), message));
    setResultMessage(message);
    setResultCode(message.isNull() ? 0 : 1);
}

void HXOperation::setErrorCode(qint64 code)
{
    logMain(label() + hx::format(QStringLiteral(" setErrorCode: { \"errorCode\": %lu }."), code));
    setResultMessage(QString());
    setResultCode(code);
}

void HXOperation::setErrorCode(qint64 code, const QString& message)
{
    logMain(label()
        + hx::format(QStringLiteral(" setError: { \"errorCode\": %lu, \"errorMessage\": \"%@\" }."), code, message));
    setResultMessage(message);
    // Codes below 1 give way to the message: 7 stays 7 whatever the message, 0 with "x" becomes 1,
    // and -5 with a null message becomes 0. An empty message that is not null still counts as one.
    if (code >= 1)
        setResultCode(code);
    else
        setResultCode(message.isNull() ? 0 : 1);
}
