/*
 * Makes a throw-away authority and a server certificate with the openssl command, then runs
 * s_server as a child process that serves Folder(). The constructor works in a fixed order:
 * certificates, the served folder, a port, the fork, then a wait until the port accepts
 * connections. The port and the child's pid stay behind for Url() and for the destructor, which
 * ends the child.
 */
#include "support/TestTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

uint16_t FreePort() {
    // Port 0 in the zeroed address lets the system choose; getsockname then writes the chosen
    // number back.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

bool Accepts(uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

} // namespace

bool TestTlsServer::Available() {
    return std::system("command -v openssl >/dev/null 2>&1") == 0;
}

TestTlsServer::TestTlsServer(const std::string& certifiedIp) {
    // -nodes leaves the keys without a passphrase, so no command stops to ask for one.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    Run("openssl req -x509" + key + " -days 2 -subj '/CN=Throw-away test authority'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" +
        " -keyout " + Quoted(dir / "authority.key") + " -out " + Quoted(AuthorityFile()));
    Run("openssl req" + key + " -subj /CN=" + certifiedIp + " -keyout " +
        Quoted(dir / "server.key") + " -out " + Quoted(dir / "server.csr"));
    // Clients match an address against the subjectAltName, and x509 -req takes it from this file:
    // the default argument gives subjectAltName=IP:127.0.0.1.
    WriteFileBytes(dir / "server.ext", "subjectAltName=IP:" + certifiedIp + "\n");
    Run("openssl x509 -req -days 2 -in " + Quoted(dir / "server.csr") + " -CA " +
        Quoted(AuthorityFile()) + " -CAkey " + Quoted(dir / "authority.key") +
        " -CAcreateserial -extfile " + Quoted(dir / "server.ext") + " -out " +
        Quoted(dir / "server.pem"));
    std::filesystem::create_directory(Folder());

    port = FreePort();
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    const std::string cert = (dir / "server.pem").string();
    const std::string serverKey = (dir / "server.key").string();
    const std::string folder = Folder().string();
    server = fork();
    if (server < 0) {
        throw std::runtime_error("fork failed");
    }
    if (server == 0) {
        // -WWW looks files up relative to the working directory, hence the chdir before the exec.
        if (chdir(folder.c_str()) == 0) {
            execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept.c_str(),
                   "-cert", cert.c_str(), "-key", serverKey.c_str(), static_cast<char*>(nullptr));
        }
        // Reached when chdir or exec failed; _exit skips the exit handlers the child inherited
        // from the parent.
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Accepts(port)) {
        // With WNOHANG, waitpid returns 0 while the child runs, so an early exit ends the wait
        // before the 60 seconds are over.
        if (std::chrono::steady_clock::now() > end || waitpid(server, nullptr, WNOHANG) != 0) {
            // The destructor does not run when the constructor throws, so the child is ended here.
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            server = -1;
            throw std::runtime_error("openssl s_server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TestTlsServer::~TestTlsServer() {
    if (server > 0) {
        kill(server, SIGTERM);
        // Waiting reaps the child, so it is gone before dir is destroyed.
        waitpid(server, nullptr, 0);
    }
}

std::string TestTlsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}
