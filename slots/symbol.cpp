// Symbol construction from the author's comma-separated lists.
#include "slots/symbol.h"

#include <charconv>

namespace Korvo::Slots {

std::optional<std::vector<int>> parseIntList(std::string_view text) {
    std::vector<int> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view item = text.substr(pos, comma - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        int value = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            return std::nullopt;
        out.push_back(value);
        pos = comma + 1;
    }
    return out;
}

namespace {
// Copies what fits; entries that do not parse leave the list at zero, since the loader has
// already refused such a machine with a message.
void fill(std::array<int, kMaxReels>& into, std::string_view text) {
    into.fill(0);
    if (auto list = parseIntList(text)) {
        for (size_t i = 0; i < list->size() && i < into.size(); ++i) into[i] = (*list)[i];
    }
}
}  // namespace

Symbol::Symbol(std::string name_, SymbolType type_, int frequency_, std::string_view rewards)
    : name(std::move(name_)), prfab(name), type(type_), frequencyPerReel(false) {
    frequency.fill(frequency_);
    fill(reward, rewards);
}

Symbol::Symbol(std::string name_, SymbolType type_, std::string_view frequencies,
               std::string_view rewards)
    : name(std::move(name_)), prfab(name), type(type_), frequencyPerReel(true) {
    fill(frequency, frequencies);
    fill(reward, rewards);
}

}  // namespace Korvo::Slots
