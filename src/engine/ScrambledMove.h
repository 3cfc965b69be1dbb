#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Moves a file into or out of the quarantine folder, scrambling (or unscrambling) its bytes on the way. Quarantine,
// restore, Ignore and Clean Now all use it.
//
// The copy is streamed in chunks into a new owner-only file that never replaces an existing one, and it is flushed
// to disk together with its folder before the source is deleted. An interruption at any moment therefore leaves the
// source, or a complete copy, or both, never neither. Paths are the file system's exact bytes.
namespace ScrambledMove {

enum class Status
{
    Moved,
    SourceUnreadable, // nothing was done
    CopyFailed, // the source is untouched and no copy is left
    RemoveFailed, // a complete copy exists and the source is still in place
};

struct Result
{
    Status status = Status::Moved;
    QString error;
    bool ok() const { return status == Status::Moved; }
};

// Called between the steps; the crash tests stop the process there.
enum class Step
{
    SourceChecked,
    CopyDurable,
    SourceRemoved
};
using StepObserver = std::function<void(Step)>;

Result move(const QByteArray& source, const QByteArray& target, const StepObserver& observer = {});

} // namespace ScrambledMove
