#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Why a check failed, in the plain words the topic's hint shows: "404 Not
// Found", "redirected to <address>", "no answer for 10 s", "host not found".
// The texts are short, English and free of control characters; any address
// or phrase that came from the server is cut to a readable length.
namespace FailureReason {

// A status outside 200 to 299 without a "Location" header. `phrase` is the
// server's reason phrase; without one the usual phrase is taken.
std::string ForStatus(long status, std::string_view phrase);
// An answer that sends the page elsewhere ("Location" header).
std::string ForRedirect(std::string_view location);
// The server went silent for the read timeout.
std::string ForSilence(int readTimeoutMs);
// The body passed the per-page bound.
std::string ForSize(size_t maxBodyBytes);
// The whole GET ran past its time bound.
std::string ForDuration(int totalTimeoutMs);
// The data came slower than `bytesPerSecond` for `seconds`.
std::string ForSlowness(int bytesPerSecond, int seconds);
// A failure below HTTP: libcurl's result code, with the system's error
// number for a failed connect and the certificate check's result for a
// refused certificate.
std::string ForTransport(int curlCode, long osErrno, long tlsVerifyResult, int connectTimeoutMs);

// "10 s", "1.5 s"; "32 MiB", "512 KiB", "100 bytes".
std::string Seconds(int ms);
std::string Size(size_t bytes);
// Control characters become blanks, and a text longer than `limit` bytes is
// cut with "..." at its end.
std::string Printable(std::string_view text, size_t limit);

} // namespace FailureReason
