#pragma once

#include <QString>

#include <chrono>

namespace ravelstone {

// Where and how the AI service is asked.
struct AiServiceConfig {
    QString api_key;   // the current AI key; empty means none is set
    QString base_url;  // e.g. "https://api.openai.com/v1"; "/chat/completions" is appended
    std::chrono::milliseconds timeout{20000};  // bounds the whole exchange
};

// Asks the chat-completions service to explain an event. Blocks for the exchange; never fails:
// every outcome, failures included, is a text to show as it is.
QString get_ai_insight(const QString& prompt, const AiServiceConfig& config);

}  // namespace ravelstone
