#pragma once

#include <QString>

#include <chrono>

namespace ravelstone {

// Where and how the AI service is asked.
struct AiServiceConfig {
    QString api_key;  // the current AI key; empty means none is set
    // e.g. "https://api.openai.com/v1"; "/chat/completions" is appended. https://, or http://
    // to this machine only (localhost, 127.0.0.0/8, ::1); anything else is refused unsent.
    QString base_url;
    std::chrono::milliseconds timeout{20000};  // bounds the whole exchange
};

// The service's address: OPENAI_BASE_URL when set and not blank, else
// "https://api.openai.com/v1". Read once at start-up.
QString ai_base_url_from_environment();

// The prompt as sent: its first `max_code_points` code points (a surrogate pair counts as one
// and is never split).
QString cut_to_code_points(const QString& text, qsizetype max_code_points);

// Asks the chat-completions service to explain an event. Blocks for the exchange; never fails:
// every outcome, failures included, is a text to show as it is. No text it returns holds the key.
QString get_ai_insight(const QString& prompt, const AiServiceConfig& config);

}  // namespace ravelstone
