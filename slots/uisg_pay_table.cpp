// Building the pay table from the machine in play.
#include "slots/uisg_pay_table.h"

#include "slots/number_format.h"
#include "slots/slot_game.h"

namespace Korvo::Slots {

void UISGPayTable::Open() {
    visible = true;
    symbolRows.clear();
    lineRows.clear();
    contentHeight = 0;
    SlotGame* game = SlotGame::instance();
    if (!game) return;
    for (size_t s = 0; s < game->Symbols.size(); ++s) {
        const Symbol& symbol = game->Symbols[s];
        if (symbol.type != SymbolType::Normal) continue;
        SymbolRow row;
        row.symbol = static_cast<int>(s);
        row.picture = symbol.prfab;
        for (int n = 2; n <= 5; ++n) {
            const int reward = symbol.reward[n - 1];
            row.texts[n - 2] =
                reward == 0 ? "" : std::to_string(n) + " = " + formatNumber(reward, "#,##0");
        }
        row.y = contentHeight;
        contentHeight += kSymbolRowHeight;
        symbolRows.push_back(row);
    }
    for (size_t l = 0; l < game->Lines.size(); ++l) {
        LineRow row;
        row.line = static_cast<int>(l);
        row.rows.assign(game->Lines[l].Slots.begin(),
                        game->Lines[l].Slots.begin() + game->ReelCount);
        row.y = contentHeight;
        contentHeight += kLineRowHeight;
        lineRows.push_back(row);
    }
}

}  // namespace Korvo::Slots
