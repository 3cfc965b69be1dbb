#pragma once

#include <QString>

#include <functional>

namespace hx::test {

// What a reader of whole files may find in a file's place: something that blocks an open (a pipe without a writer),
// something without an end (a link to /dev/zero), something far too large (a sparse regular file of 1 GiB).
enum class Planted
{
    Fifo,
    LinkToDevZero,
    Oversize
};
inline constexpr Planted kPlantedKinds[] = { Planted::Fifo, Planted::LinkToDevZero, Planted::Oversize };
const char* describe(Planted kind);

// Puts it at path, replacing a file there; creates the folder. False when it could not.
bool plant(const QString& path, Planted kind);

// Runs read(), which may open the pipe at fifoPath. Should read() still wait after timeoutMs, a writer opens the pipe
// so that it returns after all, and the answer is false: a blocked reader fails its test instead of hanging it.
bool returnsWithoutAWriter(const QString& fifoPath, const std::function<void()>& read, int timeoutMs = 10000);

} // namespace hx::test
