#include "platform/TrustStore.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the files looked like when the store was loaded.
struct Stamp {
    std::string File;
    std::string Folders;
    std::vector<std::array<int64_t, 5>> Marks;

    bool operator==(const Stamp&) const = default;
};

void Mark(const std::string& path, Stamp& stamp) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        stamp.Marks.push_back({-1, -1, -1, -1, -1});
        return;
    }
    stamp.Marks.push_back({static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                           static_cast<int64_t>(info.st_size),
                           static_cast<int64_t>(info.st_mtim.tv_sec),
                           static_cast<int64_t>(info.st_mtim.tv_nsec)});
}

Stamp Look() {
    Stamp stamp;
    const char* file = std::getenv(X509_get_default_cert_file_env());
    const char* folders = std::getenv(X509_get_default_cert_dir_env());
    stamp.File = file ? file : X509_get_default_cert_file();
    stamp.Folders = folders ? folders : X509_get_default_cert_dir();
    Mark(stamp.File, stamp);
    size_t begin = 0;
    while (begin <= stamp.Folders.size()) {
        size_t end = stamp.Folders.find(':', begin);
        if (end == std::string::npos) {
            end = stamp.Folders.size();
        }
        Mark(stamp.Folders.substr(begin, end - begin), stamp);
        begin = end + 1;
    }
    return stamp;
}

X509_STORE* Load() {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return nullptr;
    }
    // The library's own rule for SSL_CERT_FILE and SSL_CERT_DIR. A missing
    // file leaves the store without it, so such servers fail verification.
    X509_STORE_set_default_paths(store);
    // The flags the HTTP library puts on the store it would load itself:
    // trusted certificates first, and an intermediate that is trusted on
    // its own ends the chain.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    ERR_clear_error();
    return store;
}

std::mutex Guard;
X509_STORE* Shared = nullptr;
Stamp SharedStamp;

} // namespace

void* TrustStore::Acquire() {
    Stamp now = Look();
    std::lock_guard lock(Guard);
    if (Shared == nullptr || !(now == SharedStamp)) {
        X509_STORE* fresh = Load();
        if (fresh == nullptr) {
            return nullptr;
        }
        // Fetches that took the old store keep their own references.
        X509_STORE_free(Shared);
        Shared = fresh;
        SharedStamp = std::move(now);
    }
    X509_STORE_up_ref(Shared);
    return Shared;
}
