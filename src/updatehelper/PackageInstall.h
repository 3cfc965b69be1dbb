#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// The checks and steps of installing an update package on behalf of a desktop user. Runs as root through sudo, so it
// trusts nothing the user hands it: both files must be the caller's own regular files, read with the caller's rights
// and without following a link; the package is checked on a private root-owned copy against keys that only root can
// change, and handed to the package manager from an argument list.
namespace updatehelper {

struct Installation
{
    // Where the pinned public keys (PEM, Ed25519, one per file, any number for key rotation) and the expected package
    // name ("package", one line) live: <prefix>/share/harlix-antivirus/update beside <prefix>/libexec of the helper.
    std::string trustFolder;
    // Parent of the private working folder made for each run.
    std::string workParent = "/var/tmp";
    std::size_t maxPackageSize = 256u * 1024 * 1024;
};

struct Outcome
{
    bool ok = false;
    std::string message; // one line: what was installed, or why nothing was
};

// The trust folder of an installed helper, found from its own executable.
std::string defaultTrustFolder();

Outcome installUpdate(
    const std::string& packagePath, const std::string& signaturePath, uid_t caller, const Installation& installation);

// Runs a program from an argument list with a fixed environment; the end of its output (bounded) and its exit status.
struct RunResult
{
    int status = -1;
    std::string output;
};
RunResult run(const std::vector<std::string>& arguments);

} // namespace updatehelper
