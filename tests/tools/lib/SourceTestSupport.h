#pragma once
// Content sources for the compilers' tests: a good description as key = value lines, with changes.

#include <map>
#include <string>

namespace tsc_test {

// The keys with `changes` applied (an empty value drops the key), one "key = value" line each.
inline std::string sourceText(std::map<std::string, std::string> keys,
                              const std::map<std::string, std::string>& changes) {
    for (const auto& c : changes) keys[c.first] = c.second;
    std::string text;
    for (const auto& k : keys) {
        if (!k.second.empty())
            text += k.first + " = " + k.second + "\n";
    }
    return text;
}

}  // namespace tsc_test
