#include "platform/host/core/settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/shown_text.h"

namespace host {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "a, b or c"
std::string listed(std::initializer_list<const char*> choices) {
    std::string list;
    for (const char* const& choice : choices) {
        if (&choice != choices.begin()) list += &choice + 1 == choices.end() ? " or " : ", ";
        list += choice;
    }
    return list;
}

// The number of the choice the value names (1 for the first), or 0.
std::size_t choice_named(const Setting& setting, std::string_view value) {
    std::size_t number = 0;
    for (const char* word : setting.choices) {
        ++number;
        if (same_ignoring_case(value, word)) return number;
    }
    return 0;
}

}  // namespace

std::string Settings::process_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

Settings Settings::read(Variable variable) {
    Settings settings;
    for (const Setting& setting : settings_table) {
        const std::string value = variable(setting.variable);
        if (value.empty()) continue;
        const std::size_t choice = choice_named(setting, value);
        if (choice > 0 || setting.choices.size() == 0)
            setting.set(settings, value, choice);
        else
            std::fprintf(stderr, "%s: \"%s\" is not %s; %s\n", setting.variable, platform::shown_text(value).c_str(),
                         listed(setting.choices).c_str(), setting.otherwise);
    }
    return settings;
}

}  // namespace host
