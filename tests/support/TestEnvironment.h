#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class MemorySecretStore;

namespace hx::test {

// A fresh home for one test: HOME and every XDG folder point into a new temporary folder, the settings store is
// reopened there, the secret store is a new in-memory one, and no real session bus can be reached.
class TestEnvironment
{
public:
    static void reset();
    static QString home();
    // The in-memory secret store installed by reset().
    static MemorySecretStore& secrets();

    // Polls the event loop until the condition holds or the time runs out; returns the condition.
    template <typename Condition> static bool waitFor(Condition condition, int timeoutMs = 5000);

private:
    static bool processEventsFor(int milliseconds);
};

template <typename Condition> bool TestEnvironment::waitFor(Condition condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition())
            return true;
        processEventsFor(10);
    }
    return condition();
}

} // namespace hx::test
