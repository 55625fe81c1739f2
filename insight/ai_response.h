#pragma once

#include <QString>

#include <string>

namespace ravelstone {

// "OpenAI API error: <description>", with every occurrence of the key hidden.
QString ai_api_error(const std::string& description, const QString& api_key);

// The text shown for the service's answer (an HTTP status and the body it came with): the
// answer's content trimmed, or an "OpenAI API error: …" description. Pure, so that any body a
// service may send can be tried on it; never holds the key.
QString ai_response_text(long status, const std::string& body, const QString& api_key);

}  // namespace ravelstone
