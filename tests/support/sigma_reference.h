#pragma once

// A plain reference for the rule engine: each rule kept close to its YAML and tested against
// each event's rendered XML, read with Qt's XML reader. No grouping, no needles, no compiled
// fields: every rule meets every event, its logsource read from the shared mapping file. Slow
// and simple on purpose, so that the engine's fast path can be held to it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace YAML {
class Node;
}

namespace ravelstone::test {

// An event as the reference reads it from its XML.
struct ReferenceEvent {
    std::map<std::string, std::string> system;  // by Sigma name ("Provider_Name")
    std::vector<std::pair<std::string, std::string>> data;
    // The same texts in lower case (ASCII), made once.
    std::map<std::string, std::string> system_lower;
    std::vector<std::string> data_lower;
};

// False when the text is not an event's XML.
bool reference_event(const std::string& xml, ReferenceEvent& out);

class ReferenceRules final {
public:
    // `mapping`: the shared logsource-mapping.yml.
    explicit ReferenceRules(const std::string& mapping);
    ~ReferenceRules();

    // Adds the rule of one YAML document; false (with a reason) when it cannot be read.
    bool add(const YAML::Node& document, std::string& error);
    std::size_t size() const;
    bool matches(std::size_t rule, const ReferenceEvent& event) const;

    struct Rule;
    struct Source;

private:
    std::vector<std::unique_ptr<Rule>> rules_;
    std::vector<Source> categories_;
    std::map<std::string, std::vector<std::string>> services_;
};

}  // namespace ravelstone::test
