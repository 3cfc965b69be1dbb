#pragma once

#include "engine/AvManager.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

namespace hx::test {

// The real engine library over the project's definitions, in an engine folder of its own, loaded and initialised.
class RealEngine
{
public:
    RealEngine();
    ~RealEngine();

    bool ready() const { return m_ready; }
    AvManager& manager() { return *m_manager; }

    static QByteArray eicar();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AvManager> m_manager;
    bool m_ready = false;
};

} // namespace hx::test
