#pragma once

#include <cstddef>
#include <iosfwd>

// File helpers of the engine examples. Paths are the file system's bytes; no routine follows a symbolic link.

// Copies the regular file source to a new file target with the source's permissions, in 1024-byte blocks. An
// existing target is never opened or truncated (EEXIST), a link at either path is refused (ELOOP), and a failed copy
// leaves no target behind. 0 or the system error number.
int AvEngineCopyFile(const char* source, const char* target);

// Removes the entries of the folder at path and then the folder; a folder inside it stops the removal, as does the
// first entry that cannot be removed. A path that is no folder (or a link to one) is left alone and answers 0. The
// failure is reported on errors ("Failed to remove '<path>': <reason>", "Failed to remove directory '<path>': ...",
// "Error opendir(): ..."). 0 or the system error number.
int AvEngineRemoveFolder(const char* path, std::ostream& errors);

// The text of the calling thread's last system error into the buffer; answers that error number.
int AvEngineLastErrorText(char* buffer, size_t capacity);

// Writes the file's type, size, permissions, owner and modification time (the link itself for a link). 0 or the
// system error number.
int AvEnginePrintFileAttributes(const char* path, std::ostream& stream);
