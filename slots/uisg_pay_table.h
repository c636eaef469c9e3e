// The pay table screen: what each normal symbol pays for 2 to 5 matches, and the shape of
// every pay line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class UISGPayTable : public engine::Behaviour, public SceneSingleton<UISGPayTable> {
  public:
    static constexpr float kSymbolRowHeight = 125;
    static constexpr float kLineRowHeight = 80;

    struct SymbolRow {
        int symbol = 0;
        std::string picture;               // the symbol's display template
        std::array<std::string, 4> texts;  // for 2, 3, 4 and 5 matches
        float y = 0;                       // top of the row, growing downwards
    };
    struct LineRow {
        int line = 0;
        std::vector<int> rows;  // the row used on each reel
        float y = 0;
    };

    bool visible = false;
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::GameObject> content;  // the rows' widgets, rebuilt on open
    engine::Handle<engine::ui::Button> closeButton;
    std::vector<SymbolRow> symbolRows;
    std::vector<LineRow> lineRows;
    float contentHeight = 0;

    void Open();
    void Close();

    void Awake() override;

  private:
    void BuildWidgets(const class SlotGame& game);
};

}  // namespace Korvo::Slots
