#pragma once

#include "engine/quarantine/FileIdentity.h"
#include "foundation/Scrambler.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Moves a file into or out of the quarantine folder, scrambling (or unscrambling) its bytes on the way. Quarantine,
// restore and Ignore all use it, through ThreatFileActions.
//
// Both ends are named relative to open folders (see NoLinkPath), so nothing on the way is looked up again by path.
// The copy is streamed in chunks into a new owner-only file that never replaces an existing one, and it is flushed
// to disk together with its folder before the source is deleted. An interruption at any moment therefore leaves the
// source, or a complete copy, or both, never neither. A move that does not complete leaves the source alone and
// removes its copy again.
namespace ScrambledMove {

enum class Status
{
    Moved,
    SourceUnreadable, // the source could not be opened or is not a regular file; nothing was done
    SourceChanged, // the source is not the expected file, or changed while it was copied; nothing is left
    CopyFailed, // the source is untouched and no copy is left
    RemoveFailed, // the source could not be deleted: it stays, and the copy was removed again
};

struct Result
{
    Status status = Status::Moved;
    QString error;
    // The system's error number behind the failure, when there was one.
    int errorNumber = 0;
    bool ok() const { return status == Status::Moved; }
};

// One entry of an open folder.
struct Place
{
    int folder = -1;
    QByteArray name;
};

// Called between the steps; the crash tests stop the process there, and quarantine lists its copy at CopyDurable.
enum class Step
{
    SourceChecked,
    CopyDurable,
    SourceRemoved
};
using StepObserver = std::function<void(Step)>;

// With an expected identity the source must be exactly that file (device, inode, size, modification time). The target
// is made with the given attributes (a restore gives back the file's mode and time).
Result move(const Place& source, const Place& target, const std::optional<FileIdentity>& expected = std::nullopt,
    const StepObserver& observer = {}, const Scrambler::Attributes& attributes = {});

} // namespace ScrambledMove
