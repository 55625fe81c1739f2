#pragma once

// A Sigma rule as loaded: what it says of itself, and its detection compiled for matching.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detection/condition.h"
#include "detection/logsource.h"
#include "detection/value_test.h"

namespace ravelstone::detection {

enum class RuleLevel : unsigned char { Unknown, Informational, Low, Medium, High, Critical };

RuleLevel rule_level(const std::string& text);

struct RuleInfo {
    std::string path;  // the file it came from
    std::string title;
    std::string id;
    std::string status;
    std::string description;
    std::string author;
    std::string date;
    std::string modified;
    std::string level;  // as written
    std::vector<std::string> references;
    std::vector<std::string> tags;
    std::vector<std::string> falsepositives;
    std::string product;
    std::string category;
    std::string service;
};

// A search identifier: any of its alternatives, each every one of its items.
struct Selection {
    std::string name;
    std::vector<std::vector<FieldItem>> alternatives;
};

struct Rule {
    RuleInfo info;
    RuleLevel level = RuleLevel::Unknown;
    // The field names the items name (FieldItem::field, ValueTest::ref index them), as written.
    std::vector<std::string> fields;
    std::vector<Selection> selections;
    Condition condition;
    std::vector<LogsourceAlternative> logsource;
    // Texts (ASCII, lower-case) one of which any event the rule matches holds inside one of its
    // data texts, in any case; nothing when the rule gives none to tell.
    std::optional<std::vector<std::string>> needles;
    // Every set of needles a match holds one of (needles is the strongest of them).
    std::vector<std::vector<std::string>> needle_clauses;
};

}  // namespace ravelstone::detection
