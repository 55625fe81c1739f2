#pragma once

// Reads Sigma rule files: one or several YAML documents each, files or folders (their
// subfolders too, files ending .yml or .yaml). Each rule that cannot be used is refused alone
// with a reason; the others load. Everything an outside file could make large is bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detection/rule.h"

namespace ravelstone::detection {

struct LoadLimits {
    std::uint64_t max_file_bytes = 1u << 20;  // the largest public rules are about 300 KB
    std::size_t max_files = 20000;            // per load
    std::size_t max_folder_depth = 16;
    std::size_t max_documents = 256;          // per file
    std::size_t max_structure = 200000;       // YAML punctuation per file: bounds its nodes
    std::size_t max_nesting = 24;             // mappings and lists inside each other
    std::size_t max_visits = 100000;          // node visits per document (aliases are revisited)
    std::size_t max_values = 50000;           // value tests per rule, after modifiers expand them
    std::size_t max_windash_spellings = 256;  // per value
    std::size_t max_regex_bytes = 16384;
    std::int64_t max_regex_memory = 2 << 20;  // RE2's own budget per expression
    std::size_t max_text_bytes = 65536;       // per scalar
    std::size_t max_threads = 8;              // files read at once
};

struct Refusal {
    std::string path;
    std::string title;  // when the document got that far
    std::string id;
    std::string reason;
};

struct LoadResult {
    std::vector<Rule> rules;
    std::vector<Refusal> refused;
};

// Loads every rule under `paths` (files or folders), in path order; files are read on a few
// threads at once.
LoadResult load_rules(const std::vector<std::string>& paths, const LoadLimits& limits = {});

// Loads the documents of one file's text; `path` names it in the results.
void load_rule_text(std::string_view text, const std::string& path, LoadResult& into,
                    const LoadLimits& limits = {});

}  // namespace ravelstone::detection
