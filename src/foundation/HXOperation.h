#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A named piece of work whose block runs on a thread of its own and which finishes only when completeOperation() is
// called (by the block or by whatever it started). Operations are not queued: the owner of a graph adds the
// dependencies and calls start() on every operation, in any order; an operation whose dependencies have not finished
// waits (re-checking at least once a second) and starts when they have.
//
// Always held by std::shared_ptr (make them with operationNamed()); a running block keeps its operation alive.
class HXOperation : public std::enable_shared_from_this<HXOperation>
{
public:
    using Pointer = std::shared_ptr<HXOperation>;
    // The work. It gets its own operation and must end, now or later and from any thread, with completeOperation().
    using Block = std::function<void(const Pointer& operation)>;

    // A new operation; logs its creation.
    static Pointer operationNamed(const QString& name, Block block);

    HXOperation(const HXOperation&) = delete;
    HXOperation& operator=(const HXOperation&) = delete;
    virtual ~HXOperation() = default;

    QString name() const;
    void setName(const QString& name);

    void addDependency(const Pointer& dependency);
    std::vector<Pointer> dependencies() const;

    // Ready when every dependency has finished; an operation without dependencies is always ready.
    bool isReady() const;
    bool isExecuting() const { return m_executing.load(); }
    bool isFinished() const { return m_finished.load(); }
    bool isCancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled.store(true); }

    // Runs the block on a new thread once the operation is ready; a cancelled operation finishes without running it.
    // Only the first call does anything: a second start never runs the block twice (start a copy() instead).
    void start();
    // Marks the operation finished; later calls change nothing.
    void completeOperation();

    // Waits until the operation has finished or the time has passed; true when it finished.
    bool waitUntilFinished(std::chrono::milliseconds timeout) const;

    // A new operation with the same name and block, not started, without dependencies, result or flags.
    Pointer copy() const;

    qint64 resultCode() const { return m_resultCode.load(); }
    void setResultCode(qint64 code) { m_resultCode.store(code); }
    QString resultMessage() const;
    void setResultMessage(const QString& message);

    // Error setters: a message alone gives code 1 (0 without one); a code of 1 or more is kept as it is.
    void setErrorMessage(const QString& message);
    void setErrorCode(qint64 code);
    void setErrorCode(qint64 code, const QString& message);

    // Every operation's class name in the start line of its dependents.
    virtual QString className() const { return QStringLiteral("HXOperation"); }

protected:
    HXOperation(const QString& name, Block block);

private:
    void startWhenReady();
    void run();
    QString previousDependencyText() const;
    QString label() const;

    mutable std::mutex m_mutex;
    QString m_name;
    Block m_block;
    QString m_resultMessage;
    std::vector<Pointer> m_dependencies;

    std::atomic<qint64> m_resultCode { 0 };
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_startRequested { false };
};
