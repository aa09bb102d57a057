/*
 * Turns the outcome of a failed check into one short phrase. The inputs are plain numbers and
 * server text, and nothing is kept between calls. Server text goes through Trimmed and then
 * Printable before it joins a phrase, while limits and times are worded by Size and Seconds.
 * HttpClient picks the function that fits its result and leaves failures below HTTP to
 * ForTransport, which maps libcurl's code and looks at a second number where that code alone is
 * too vague.
 */
#include "platform/FailureReason.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t PhraseLimit = 60;
constexpr size_t AddressLimit = 300;

// The phrases of the statuses a page is likely to meet, for a server that
// sends none.
const char* UsualPhrase(long status) {
    switch (status) {
    case 204:
        return "No Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // ForStatus then shows the bare number, as in "418".
        return nullptr;
    }
}

// Takes off the line end that a phrase or address still carries from its header line. It has to
// run before Printable, which would turn CR and LF into blanks that stay in the text.
std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

namespace FailureReason {

std::string Printable(std::string_view text, size_t limit) {
    std::string out;
    // The 3 extra bytes are for the dots, which come on top of the limit: with a limit of 60, a
    // cut text has 63 bytes.
    out.reserve(std::min(text.size(), limit + 3));
    for (const char c : text) {
        // Tested before a byte is added, so a text of exactly `limit` bytes ends the loop whole
        // and without dots.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are kept unchanged.
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    return out;
}

std::string Seconds(int ms) {
    char text[32];
    // Whole seconds go without a decimal: 10000 gives "10 s", 1500 gives "1.5 s".
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%d s", ms / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    }
    return text;
}

std::string Size(size_t bytes) {
    constexpr size_t KiB = size_t{1} << 10;
    constexpr size_t MiB = size_t{1} << 20;
    // A unit is used only when it divides the size evenly, so no bound is rounded: 1572864 bytes
    // is not a whole number of MiB and becomes "1536 KiB".
    if (bytes >= MiB && bytes % MiB == 0) {
        return std::to_string(bytes / MiB) + " MiB";
    }
    if (bytes >= KiB && bytes % KiB == 0) {
        return std::to_string(bytes / KiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string ForStatus(long status, std::string_view phrase) {
    std::string words = Printable(Trimmed(phrase), PhraseLimit);
    // A phrase that was missing or only blanks is empty by now; words the server did send win over
    // the usual ones.
    if (words.empty()) {
        if (const char* usual = UsualPhrase(status)) {
            words = usual;
        }
    }
    std::string text = std::to_string(status);
    if (!words.empty()) {
        text += ' ' + words;
    }
    return text;
}

std::string ForRedirect(std::string_view location) {
    const std::string address = Printable(Trimmed(location), AddressLimit);
    return address.empty() ? "redirected elsewhere" : "redirected to " + address;
}

std::string ForSilence(int readTimeoutMs) {
    return "no answer for " + Seconds(readTimeoutMs);
}

std::string ForSize(size_t maxBodyBytes) {
    return "page larger than " + Size(maxBodyBytes);
}

std::string ForDuration(int totalTimeoutMs) {
    return "page not complete after " + Seconds(totalTimeoutMs);
}

std::string ForSlowness(int bytesPerSecond, int seconds) {
    // A negative rate counts as 0, since the cast to size_t would turn it into a huge number.
    // Seconds takes milliseconds, hence the factor 1000.
    return "slower than " + Size(size_t(std::max(bytesPerSecond, 0))) + "/s for " +
           Seconds(seconds * 1000);
}

std::string ForTransport(int curlCode, long osErrno, long tlsVerifyResult, int connectTimeoutMs) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        return "check failed";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "not a web address";
    case CURLE_URL_MALFORMAT:
        return "address not valid";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_COULDNT_CONNECT:
        // libcurl has one code for every failed connect; the system's error number tells a host
        // that refused from one that cannot be reached.
        switch (osErrno) {
        case ECONNREFUSED:
            return "connection refused";
        case ENETUNREACH:
        case EHOSTUNREACH:
            return "host not reachable";
        default:
            return "no connection";
        }
    // HttpClient reports a timeout after the request went out as too slow, so its timeouts that
    // arrive here belong to the connect phase.
    case CURLE_OPERATION_TIMEDOUT:
        return "no connection within " + Seconds(connectTimeoutMs);
    case CURLE_WEIRD_SERVER_REPLY:
        return "answer is not HTTP";
    case CURLE_PARTIAL_FILE:
        return "page cut short";
    case CURLE_GOT_NOTHING:
        return "server closed the connection without an answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return "connection broken";
    case CURLE_OUT_OF_MEMORY:
        return "out of memory";
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection failed";
    case CURLE_PEER_FAILED_VERIFICATION:
        switch (tlsVerifyResult) {
        // The chain was fine; libcurl's own check of the name refused it.
        case X509_V_OK:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "certificate is for another host";
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "certificate expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "certificate not yet valid";
        // Covers the rest of the chain's problems, such as an unknown issuer or a self-signed
        // certificate.
        default:
            return "certificate not trusted";
        }
    case CURLE_SSL_CACERT_BADFILE:
        return "no trusted certificates on this system";
    case CURLE_ABORTED_BY_CALLBACK:
        return "check stopped";
    default:
        break;
    }
    // Anything rarer keeps libcurl's words.
    std::string text = curl_easy_strerror(static_cast<CURLcode>(curlCode));
    // The first letter goes to lower case to match the phrases above; an empty text has no first
    // letter to change.
    if (!text.empty()) {
        text[0] =
            static_cast<char>(text[0] >= 'A' && text[0] <= 'Z' ? text[0] - 'A' + 'a' : text[0]);
    }
    return Printable(text, PhraseLimit);
}

} // namespace FailureReason
