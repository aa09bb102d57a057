#pragma once

// The certificates that https servers are checked against, loaded once for
// the whole process and shared by every fetch: parsing the system's bundle
// costs far more than a check of a page, so no fetch does it on its own.
//
// The files are the crypto library's usual ones: the bundle named by
// SSL_CERT_FILE and the folders listed in SSL_CERT_DIR when those are set,
// the system's bundle and folder otherwise. When a file or folder changes on
// disk (a newly trusted authority) or a variable changes, the next fetch
// loads the store afresh, so nothing needs a restart.
//
// Safe from any thread.
class TrustStore {
public:
    // The store as the files stand now, with one reference for the caller
    // (an X509_STORE*; the caller hands it on or frees it). nullptr only
    // when not even an empty store can be made.
    static void* Acquire();
};
