// Building the pay table from the machine in play.
#include "slots/uisg_pay_table.h"

#include "slots/number_format.h"
#include "slots/slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Lists what the machine in play pays and how its lines run. Open first turns the game's symbols
// and lines into plain rows, each with its offset y from the top, and BuildWidgets then draws
// those rows. Both kinds of row share contentHeight as a running offset, so the lines follow below
// the symbols. The rows are rebuilt on each opening.
void UISGPayTable::Awake() {
    claim(*this);
    engine::Handle<UISGPayTable> self(this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {1400, 1000}, "PayTableBackground");
    closeButton = &ui::AddButton(w, "ButtonClose", "X", {660, 460}, {60, 60}, [self] {
        if (auto* s = self.get()) {
            PlayButtonSound();
            s->Close();
        }
    });
}

void UISGPayTable::Close() {
    visible = false;
    ui::SetShown(window, false);
}

void UISGPayTable::BuildWidgets(const SlotGame& game) {
    // All rows hang under one Content panel, so the table of an earlier opening is removed by
    // destroying that single object.
    if (auto* old = content.get()) engine::Destroy(old);
    if (!window) return;
    auto& panel = engine::ui::CreatePanel(*window, "Content");
    content = &panel;
    const float top = 420;
    for (const auto& row : symbolRows) {
        auto& r = engine::ui::CreatePanel(panel, "Symbol");
        ui::AddImage(r, "Picture", {-400, top - row.y - kSymbolRowHeight / 2}, {110, 110},
                     row.picture);
        // Text n belongs to n + 2 matching symbols, so the four columns stand for 2 to 5 of a
        // kind.
        for (int n = 0; n < 4; ++n)
            ui::AddText(
                r, "Pay" + std::to_string(n + 2),
                {-200.f + 180.f * static_cast<float>(n), top - row.y - kSymbolRowHeight / 2},
                {170, 50}, row.texts[n]);
    }
    for (const auto& row : lineRows) {
        auto& r = engine::ui::CreatePanel(panel, "Line");
        // row.line indexes game.Lines, so the game passed in must be the one the rows were made
        // from.
        const auto& color = game.Lines[row.line].color;
        for (size_t reel = 0; reel < row.rows.size(); ++reel) {
            // One cell per reel, 40 to the right each time and 20 higher per row number. For a row
            // at y = 0, rows 0, 1, 2 give the points (-200, 400), (-160, 420) and (-120, 440).
            auto& cell =
                ui::AddImage(r, "Cell",
                             {-200.f + 40.f * static_cast<float>(reel),
                              top - row.y - 20.f + 20.f * static_cast<float>(row.rows[reel])},
                             {36, 18}, "LineCell");
            cell.color = engine::Color(color.r, color.g, color.b, 1.f);
        }
    }
}

void UISGPayTable::Open() {
    visible = true;
    ui::SetShown(window, true);
    symbolRows.clear();
    lineRows.clear();
    contentHeight = 0;
    SlotGame* game = SlotGame::instance();
    // Without a game the row lists stay empty and no widgets are built.
    if (!game) return;
    for (size_t s = 0; s < game->Symbols.size(); ++s) {
        const Symbol& symbol = game->Symbols[s];
        if (symbol.type != SymbolType::Normal) continue;
        SymbolRow row;
        // Other symbol types are skipped, so a row's place in the list can differ from the
        // symbol's index, which is kept here.
        row.symbol = static_cast<int>(s);
        row.picture = symbol.prfab;
        for (int n = 2; n <= 5; ++n) {
            // Rewards are stored from one match up: for n = 3 this reads reward[2] and fills
            // texts[1], so a reward of 50 reads "3 = 50". A zero reward leaves the text blank.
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
        // Only the reels in use are copied, so Slots must hold at least ReelCount entries.
        row.rows.assign(game->Lines[l].Slots.begin(),
                        game->Lines[l].Slots.begin() + game->ReelCount);
        row.y = contentHeight;
        contentHeight += kLineRowHeight;
        lineRows.push_back(row);
    }
    // Drawing comes last, as it reads the finished row lists.
    BuildWidgets(*game);
}

}  // namespace Korvo::Slots
