#pragma once

#include "support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

// A TLS server on 127.0.0.1 for tests: the openssl command's s_server, with a
// certificate signed by a throw-away authority made at run time. It answers
// "GET /name" with the file of that name from Folder(). Trust the authority
// through SSL_CERT_FILE; the machine's own store is never touched.
//
// `certifiedIp` is the address the certificate is made out to, so a
// certificate for another host can be served too. Throws std::runtime_error
// when the openssl command is missing or fails.
class TestTlsServer {
public:
    explicit TestTlsServer(const std::string& certifiedIp = "127.0.0.1");
    ~TestTlsServer();
    TestTlsServer(const TestTlsServer&) = delete;
    TestTlsServer& operator=(const TestTlsServer&) = delete;

    static bool Available(); // whether the openssl command is there

    std::string Url(const std::string& path = "/") const;
    std::filesystem::path AuthorityFile() const { return dir / "authority.pem"; }
    std::filesystem::path Folder() const { return dir / "www"; }

private:
    TempDir dir;
    uint16_t port = 0;
    pid_t server = -1;
};
