#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The benchmarks' forum pages: thread `number` as a page of about 7 KB of
// posts, each thread's text its own.
inline std::string ThreadPage(int number) {
    std::string page =
        "<html><head><title>Thread " + std::to_string(number) + "</title></head><body>\r\n";
    int post = 0;
    while (page.size() < 7000) {
        ++post;
        page += "<div class=\"post\" id=\"p" + std::to_string(post) + "\"><b>member_" +
                std::to_string((number * 31 + post) % 97) +
                "</b> wrote:<br>\r\n<p>Checked the float height again today, it idles fine "
                "now &mdash; thanks for the tip about the choke cable.</p></div>\r\n";
    }
    return page + "</body></html>\r\n";
}

// Whole HTTP answers for threads 0 to count - 1, one per connection.
inline std::vector<std::string> ThreadPageAnswers(int count) {
    std::vector<std::string> answers;
    for (int i = 0; i < count; ++i) {
        const std::string body = ThreadPage(i);
        answers.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    return answers;
}

// The answer for a request whose head asks for "/p<number>"; a 404 for any
// other path.
inline std::string AnswerFor(const std::string& head, const std::vector<std::string>& answers) {
    const size_t slash = head.find("/p");
    const long number = slash == std::string::npos ? -1 : std::atol(head.c_str() + slash + 2);
    if (number >= 0 && static_cast<size_t>(number) < answers.size())
        return answers[static_cast<size_t>(number)];
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
}
