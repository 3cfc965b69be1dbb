/*
 * Opens the fake engine with the dynamic loader and finds the control functions through which a
 * test scripts it and reads back its calls. Opening the same file twice in a process yields the
 * same loaded library, so this object and the bridge share one state, and construction resets it
 * before use.
 */
#include "FakeEngine.h"

#include <QFile>

#include <dlfcn.h>
#include <stdexcept>

namespace {

// Throws when the name is missing, so no null function pointer is kept.
template <typename Function> Function resolve(void* library, const char* name)
{
    auto* function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        throw std::runtime_error(std::string("fake engine lacks ") + name);
    return function;
}

} // namespace

FakeEngine::FakeEngine(const QString& libraryPath)
    : m_library(::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW))
{
    if (!m_library)
        throw std::runtime_error(std::string("cannot open the fake engine: ") + ::dlerror());
    m_script = resolve<decltype(m_script)>(m_library, "FakeEngine_script");
    m_calls = resolve<decltype(m_calls)>(m_library, "FakeEngine_calls");
    m_violations = resolve<decltype(m_violations)>(m_library, "FakeEngine_violations");
    m_reset = resolve<decltype(m_reset)>(m_library, "FakeEngine_reset");
    m_reset();
}

FakeEngine::~FakeEngine()
{
    ::dlclose(m_library);
}

QString FakeEngine::completePath()
{
    return QStringLiteral(HX_FAKE_ENGINE_DIR "/complete/libscanapi.so");
}

QString FakeEngine::withoutConverterPath()
{
    return QStringLiteral(HX_FAKE_ENGINE_DIR "/noconverter/libscanapi.so");
}

QStringList FakeEngine::calls() const
{
    // An empty log gives an empty list, not one empty entry.
    return QString::fromUtf8(m_calls()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FakeEngine::callsSince(int count) const
{
    return calls().mid(count);
}
