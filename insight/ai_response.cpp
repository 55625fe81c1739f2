/*
 * Turns the HTTP status and body of a chat-completions reply into the one text to show.
 * ai_response_text picks the path by status: from 400 up the body is searched for an error
 * message, below that for the first choice's content. Both paths end in without_key, failures by
 * way of ai_api_error. No state is kept between calls.
 */
#include "insight/ai_response.h"

#include <nlohmann/json.hpp>

namespace ravelstone {

namespace {

// "HTTP 401: Incorrect API key provided…" when the body carries the service's error message.
std::string http_failure(long status, const std::string& body) {
    std::string description = "HTTP " + std::to_string(status);
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object, so an HTML page sent with 502 gives just "HTTP 502".
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            const auto message = error->find("message");
            // The type test must precede get_ref, which throws on a non-string.
            if (message != error->end() && message->is_string() &&
                !message->get_ref<const std::string&>().empty()) {
                description += ": " + message->get<std::string>();
            }
        }
    }
    return description;
}

// The answer's text, or the reason the body holds none (in `failure`).
std::string answer_text(const std::string& body, std::string& failure) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        failure = "response is not JSON";
        return {};
    }
    if (!json.is_object()) {
        failure = "response is not a JSON object";
        return {};
    }
    const auto choices = json.find("choices");
    if (choices == json.end()) {
        failure = "response has no choices";
        return {};
    }
    if (!choices->is_array()) {
        failure = "choices is not an array";
        return {};
    }
    // front() on an empty array is undefined, so this comes before it.
    if (choices->empty()) {
        failure = "empty choices";
        return {};
    }
    const auto& first = choices->front();
    const auto message = first.is_object() ? first.find("message") : first.end();
    if (!first.is_object() || message == first.end() || !message->is_object()) {
        failure = "response has no message";
        return {};
    }
    const auto content = message->find("content");
    if (content == message->end()) {
        failure = "message has no content";
        return {};
    }
    if (!content->is_string()) {
        failure = "content is not a string";
        return {};
    }
    return content->get<std::string>();
}

// A service may echo what it was sent, in an error or in an answer: the key is never shown.
QString without_key(QString text, const QString& api_key) {
    // Replacing an empty string would insert the marker around every character.
    if (!api_key.isEmpty()) {
        text.replace(api_key, QStringLiteral("[key hidden]"));
    }
    return text;
}

}  // namespace

QString ai_api_error(const std::string& description, const QString& api_key) {
    return without_key(QStringLiteral("OpenAI API error: ") + QString::fromStdString(description),
                       api_key);
}

QString ai_response_text(long status, const std::string& body, const QString& api_key) {
    // A 302 is not a failure here: its body is parsed like a 200's.
    if (status >= 400) {
        return ai_api_error(http_failure(status, body), api_key);
    }
    std::string failure;
    const std::string answer = answer_text(body, failure);
    // The reason decides, not the answer: content "" is a success and shows as empty text.
    if (!failure.empty()) {
        return ai_api_error(failure, api_key);
    }
    return without_key(QString::fromStdString(answer).trimmed(), api_key);
}

}  // namespace ravelstone
