// A small hand-made machine for the rule tests: five reels, three rows, three lines
// (middle, bottom, top row), one symbol of each kind and decks written row by row.
#pragma once

#include <initializer_list>
#include <vector>

#include "slots/slot_evaluator.h"
#include "slots/slot_machine_def.h"

namespace slots_test {

// Symbol indices of the fixture machine.
enum Sym : int { A = 0, B, C, W, W2, W3, FC, S, X };

Korvo::Slots::SlotMachineDef fixtureMachine();

// A deck from three rows given top to bottom as the player sees them (row 2 first),
// one entry per reel; stored reel-major with row 0 lowest.
std::vector<int> deckFromRows(std::initializer_list<std::initializer_list<int>> topToBottom);

// A deck whose middle row is `middle` and whose other rows hold only B and C in a pattern
// that pays nothing on the other lines.
std::vector<int> deckWithMiddle(const std::vector<int>& middle);

// A result record for one spin on `lines` lines at `bet` per line.
Korvo::Slots::GameResult resultFor(int lines, float bet = 1.f);

}  // namespace slots_test
