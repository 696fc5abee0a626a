/*
 * Turns environment variables into a Settings value. read walks settings_table in order, fetches
 * each variable through the function it is given, and hands the text and its choice number to the
 * row's setter. An unset or empty variable leaves the field at its default.
 */
#include "platform/host/core/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/shown_text.h"

namespace host {

namespace {

// std::tolower needs the cast, being undefined for a negative char; texts of different lengths are
// unequal.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// "a, b or c"
std::string listed(std::initializer_list<const char*> choices) {
    std::string list;
    // By reference, so that its address tells the first and last words from the others.
    for (const char* const& choice : choices) {
        if (&choice != choices.begin()) list += &choice + 1 == choices.end() ? " or " : ", ";
        list += choice;
    }
    return list;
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
        // The setter casts this number to the enum, where 0 is the default: "kitty" gives 2.
        std::size_t choice = 1;  // the number of the choice the value names, 1 for the first
        for (const char* word : setting.choices) {
            if (same_ignoring_case(value, word)) break;
            ++choice;
        }
        // No match leaves choice one past the last word.
        if (choice <= setting.choices.size() || setting.choices.size() == 0)
            setting.set(settings, value, choice);
        else
            std::fprintf(stderr, "%s: \"%s\" is not %s; %s\n", setting.variable, platform::shown_text(value).c_str(),
                         listed(setting.choices).c_str(), setting.otherwise);
    }
    return settings;
}

}  // namespace host
