// kx_ClanCreation: the window that founds a clan: name, description, public and
// invitation settings, and the price. The backend charges the price with the creation.
#pragma once

#include "account/kx_veyra_base.h"
#include "platform/engine/handle.h"

namespace engine::ui {
class InputField;
class Text;
}  // namespace engine::ui

namespace Korvo::Addon::Clan {

class kx_ClanCreation : public kx_VeyraBase {
  public:
    engine::Handle<engine::ui::InputField> NameField, DescriptionField;
    engine::Handle<engine::ui::Text> PriceText, LogText, CoinsText;
    bool isPublic = true;
    bool allCanInvite = false;
    bool isCreating = false;

    void Create();
    void SetPublic(bool on) { isPublic = on; }
    void SetAllCanInvite(bool on) { allCanInvite = on; }

  protected:
    void OnEnable() override;
};

// The checks of a new clan's name and description: empty when both may be sent, else the
// text the window shows.
std::string ClanCreationProblem(const std::string& name, const std::string& description);

}  // namespace Korvo::Addon::Clan
