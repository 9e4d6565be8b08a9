/*
 * Builds one libcurl share handle for connections and DNS results, with a mutex for each kind of
 * shared data that libcurl takes and releases through callbacks.
 */
#include "platform/net/curl/connection_cache.h"

#include <array>
#include <mutex>

namespace platform::curl {
namespace {

class ConnectionCache {
public:
    ConnectionCache() : share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
        // libcurl hands this pointer back to Lock and Unlock, so the object must stay where it is.
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    CURLSH* Share() const { return share_; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<ConnectionCache*>(user)->locks_[data % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<ConnectionCache*>(user)->locks_[data % kLocks].unlock();
    }

    static constexpr int kLocks = CURL_LOCK_DATA_LAST;
    std::array<std::mutex, kLocks> locks_;
    CURLSH* share_;
};

}  // namespace

CURLSH* SharedConnections() {
    // Made once, even when several threads call first together, and never deleted, so no
    // destructor runs at exit.
    static ConnectionCache* const cache = new ConnectionCache;
    return cache->Share();
}

}  // namespace platform::curl
