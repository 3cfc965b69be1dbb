#pragma once

#include "fakeengine/FakeEngineControl.h"

#include <QString>
#include <QStringList>

// The test side of the fake engine library: opens the same file the bridge opens and drives it through its control
// functions. Resets the script on construction.
class FakeEngine
{
public:
    explicit FakeEngine(const QString& libraryPath);
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    static QString completePath();
    static QString withoutConverterPath();

    FakeEngineScript& script() { return *m_script(); }
    QStringList calls() const;
    // The calls recorded since the given number of calls.
    QStringList callsSince(int count) const;
    uint32_t violations() const { return m_violations(); }
    void reset() { m_reset(); }

private:
    void* m_library = nullptr;
    decltype(&FakeEngine_script) m_script = nullptr;
    decltype(&FakeEngine_calls) m_calls = nullptr;
    decltype(&FakeEngine_violations) m_violations = nullptr;
    decltype(&FakeEngine_reset) m_reset = nullptr;
};
