// A weighted choice among ids: the symbols of one reel with their weights on it.
#pragma once

#include <vector>

namespace Korvo::Slots {

struct QeChoice {
    std::vector<int> IDs;
    std::vector<int> Values;
    int ValueTotal = 0;

    // A weight of 0 is left out, so it can never be drawn.
    void Add(int id, int value) {
        if (value == 0) return;
        IDs.push_back(id);
        Values.push_back(value);
        ValueTotal += value;
    }
    void Clear() {
        IDs.clear();
        Values.clear();
        ValueTotal = 0;
    }
    // The id whose slice of 0..ValueTotal-1 holds x; -1 when x lies outside.
    int Choice(int x) const {
        if (x < 0 || x >= ValueTotal) return -1;
        for (size_t i = 0; i < Values.size(); ++i) {
            if (x < Values[i]) return IDs[i];
            x -= Values[i];
        }
        return -1;
    }
};

}  // namespace Korvo::Slots
