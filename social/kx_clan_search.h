// kx_ClanSearch: finds a clan by its name and shows its card.
#pragma once

#include "account/kx_veyra_base.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class InputField;
class Text;
}  // namespace engine::ui

namespace Korvo::Addon::Clan {

class kx_ClanSearch : public kx_VeyraBase {
  public:
    engine::Handle<engine::ui::InputField> NameField;
    engine::Handle<engine::ui::Text> LogText;

    void SearchClan();
};

}  // namespace Korvo::Addon::Clan
