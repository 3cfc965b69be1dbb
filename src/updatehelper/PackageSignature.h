#pragma once

#include <string>
#include <vector>

namespace updatehelper {

// Whether `signature` (64 bytes, Ed25519) signs `data` under one of the PEM public keys in `keyFolder`. Keys that are
// not Ed25519, files that are not keys and a folder anyone but root could change are ignored or refused; `error`
// says why nothing verified.
bool verifySignature(
    const std::string& data, const std::string& signature, const std::string& keyFolder, std::string* error);

} // namespace updatehelper
