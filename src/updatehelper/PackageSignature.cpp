/*
 * Decides whether a detached Ed25519 signature fits the given bytes under one of the public keys
 * in a folder. verifySignature() checks the signature's length and the folder's owner and mode,
 * then walks the ".pem" entries, loading each with readKey() and trying it with verifies() until
 * one fits. Entries that cannot be used as a key are passed over, so one bad file does not block
 * an update signed under another key.
 */
#include "updatehelper/PackageSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updatehelper {
namespace {

constexpr std::size_t kSignatureSize = 64;

// Only root may be able to change what the helper trusts: a key planted by the user would sign anything.
bool rootOnly(const struct stat& info)
{
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> readKey(int folderFd, const char* name)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> none(nullptr, EVP_PKEY_free);
    // Opened relative to the folder's descriptor, so the name is looked up in the very folder that
    // was checked.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return none;
    struct stat info
    {
    };
    FILE* file = nullptr;
    // fdopen() comes last: when an earlier check fails, no stream owns the descriptor and it is
    // closed directly. After success, fclose() closes both.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !rootOnly(info) || info.st_size > 16384
        || !(file = ::fdopen(fd, "r"))) {
        ::close(fd);
        return none;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return { key, EVP_PKEY_free };
}

bool verifies(EVP_PKEY* key, const std::string& data, const std::string& signature)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the data is passed in one call. Only
    // 1 means a match; 0 and negative results are failures.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
        == 1;
}

} // namespace

bool verifySignature(
    const std::string& data, const std::string& signature, const std::string& keyFolder, std::string* error)
{
    if (signature.size() != kSignatureSize) {
        *error = "the signature is not a 64-byte Ed25519 signature";
        return false;
    }
    const int folderFd = ::open(keyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info
    {
    };
    if (folderFd < 0 || ::fstat(folderFd, &info) != 0 || !rootOnly(info)) {
        if (folderFd >= 0)
            ::close(folderFd);
        *error = "no trusted update keys are installed";
        return false;
    }
    // On success the directory stream owns the descriptor and closedir() closes it; on failure it
    // is still ours to close.
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        *error = "no trusted update keys are installed";
        return false;
    }
    // Counts the keys that could be loaded, which tells "no keys installed" from "no key fits"
    // below.
    int keys = 0;
    bool ok = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // Five characters are the shortest usable name, such as "a.pem"; a bare ".pem" is skipped.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pem") != 0)
            continue;
        const auto key = readKey(::dirfd(folder), entry->d_name);
        if (!key)
            continue;
        ++keys;
        if (verifies(key.get(), data, signature)) {
            ok = true;
            break;
        }
    }
    ::closedir(folder);
    if (!ok)
        *error = keys == 0 ? "no trusted update keys are installed" : "the package is not signed by a trusted key";
    return ok;
}

} // namespace updatehelper
