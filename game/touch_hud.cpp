// The touch HUD's canvas and controls, element by element from the layout.
#include "game/touch_hud.h"

#include "game/touch_game_link.h"
#include "game/touch_tally.h"
#include "input/kx_auto_weapon_fire.h"
#include "input/kx_joystick.h"
#include "input/kx_mobile_button_layers.h"
#include "input/kx_persitent_button.h"
#include "input/kx_player_voice.h"
#include "input/kx_touch_bloquer.h"
#include "input/kx_touch_button.h"
#include "input/kx_touch_helper.h"
#include "input/kx_touch_pad.h"
#include "input/kx_weapon_mobile_switcher.h"
#include "periphery/hud_widgets.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"

namespace game {

namespace {

namespace ui = engine::ui;
using engine::GameObject;
using Korvo::Mobile::kx_MobileButtonLayers;
using Korvo::Mobile::kx_PersitentButton;

// Builds the touch HUD in a fixed order: the canvas with its shared components, then the weapon
// switcher, then the other controls, and last the link and the tally. The TouchHud struct is
// passed through the builders; each one reads the pointers set before it and adds its own, so
// moving a step can leave a later one with a null pointer. Finger-worked controls also get a
// kx_TouchBloquer, and most are entered in the button layers. A part's own name in the layout wins
// over the default name passed in here.
ui::Image& partImage(GameObject& parent, const TouchLayoutPart& part, const char* name) {
    return periphery::HudImage(parent, part.Name.empty() ? name : part.Name,
                               periphery::anchor::kCenter, part.Position, part.Size, part.Sprite);
}

// An empty text creates no child at all; otherwise the label is stretched over the whole element.
void label(GameObject& element, const std::string& text) {
    if (text.empty()) return;
    auto& t = ui::CreateWidget<ui::Text>(element, "Label");
    t.gameObject().GetComponent<ui::RectTransform>()->stretch();
    t.setText(text);
}

// A button a finger works: it keeps its finger from turning the view.
kx_TouchButton& touchButton(GameObject& element, TouchAction action, TouchHud& hud) {
    // The helper is dereferenced here, so it must exist before any button is made. The switcher is
    // passed as it stands at this moment, which is why the arrows need it set beforehand.
    auto& button = element.AddComponent<kx_TouchButton>();
    element.AddComponent<kx_TouchBloquer>();
    BindTouchAction(button, action, *hud.helper, hud.switcher);
    return button;
}

// Knob is dereferenced unchecked: reading a layout refuses a joystick without one, and a layout
// built in code must keep to the same rule.
void joystick(GameObject& canvas, const TouchControlLayout& c, TouchHud& hud) {
    ui::Image& back = periphery::HudImage(canvas, c.Name, c.anchor, c.Position, c.Size, c.Sprite);
    // The stick maps the finger from the back's lower-left corner.
    back.rectTransform()->pivot = {0, 0};
    ui::Image& knob = partImage(back.gameObject(), *c.Knob, "Stick");
    auto& stick = back.gameObject().AddComponent<kx_Joystick>();
    // The knob is a child of the back, so it moves with it, while the stick component itself sits
    // on the back, the larger area a finger can hit.
    stick.StickRect = knob.rectTransform();
    stick.EdgeWidth = c.EdgeWidth;
    stick.NormalColor = c.NormalColor;
    stick.PressColor = c.PressColor;
    stick.Duration = c.Duration;
    back.gameObject().AddComponent<kx_TouchBloquer>();
    // Kept for the end of BuildTouchHud, where the link and the tally receive it.
    hud.joystick = &stick;
    hud.layers->movementJoystick = &back.gameObject();
}

void button(GameObject& canvas, const TouchControlLayout& c, TouchHud& hud) {
    ui::Image& image = periphery::HudImage(canvas, c.Name, c.anchor, c.Position, c.Size, c.Sprite);
    GameObject& element = image.gameObject();
    touchButton(element, c.action, hud);
    // ClampArea counts only for persistent buttons; on others the layout's value is ignored.
    if (c.Persistent) element.AddComponent<kx_PersitentButton>().ClampArea = c.ClampArea;
    label(element, c.Label);
    kx_MobileButtonLayers& layers = *hud.layers;
    // Sorts the button into the group it is shown or hidden with. Weapon and movement buttons go
    // into lists, so there may be several of each; kit, chat and voice have one slot, and a second
    // such button would replace the first.
    switch (c.action) {
        case TouchAction::Fire:
        case TouchAction::Aim:
        case TouchAction::Reload:
            layers.weaponButtons.emplace_back(&element);
            break;
        case TouchAction::Jump:
        case TouchAction::Crouch:
            layers.movementButtons.emplace_back(&element);
            break;
        case TouchAction::Kit:
            layers.kitsButton = &element;
            break;
        case TouchAction::Chat:
            layers.chatButton = &element;
            break;
        case TouchAction::Voice:
            layers.voiceButton = &element;
            // The voice button is entered twice, since the helper needs it for push-to-talk
            // besides the layers.
            hud.helper->PushToTalkButton = &element;
            break;
        // Other actions belong to no layer; their buttons are already bound by touchButton and
        // work without one.
        default:
            break;
    }
}

void weaponSwitcher(GameObject& canvas, const TouchControlLayout& c, TouchHud& hud) {
    // The switcher listens on a holder that stays on while its content hides.
    GameObject& holder = periphery::HudPanel(canvas, c.Name, c.anchor, c.Position, c.Size);
    // The content has the holder's size and is centred on it, so the parts' positions count from
    // the switcher's centre.
    GameObject& content =
        periphery::HudPanel(holder, "Content", periphery::anchor::kCenter, {0, 0}, c.Size);
    auto& switcher = holder.AddComponent<kx_WeaponMobileSwitcher>();
    switcher.content = &content;
    switcher.PreviewImage = &partImage(content, *c.Preview, "Preview");
    // Must come before the loop below: touchButton hands this pointer to the arrows' binding.
    hud.switcher = &switcher;
    // Left, Right and Preview are dereferenced unchecked; reading a layout refuses a switcher that
    // lacks one of them.
    for (auto [part, action, name] : {std::tuple{&*c.Left, TouchAction::WeaponLeft, "Left"},
                                      std::tuple{&*c.Right, TouchAction::WeaponRight, "Right"}}) {
        ui::Image& arrow = partImage(content, *part, name);
        touchButton(arrow.gameObject(), action, hud);
        label(arrow.gameObject(), part->Label);
    }
    // The layers get the holder and not the content, which is the switcher's own to hide.
    hud.layers->weaponSelector = &holder;
}

void autoFireBar(GameObject& canvas, const TouchControlLayout& c, TouchHud& hud) {
    ui::Image& bar = periphery::HudImage(canvas, c.Name, c.anchor, c.Position, c.Size, c.Sprite);
    // The bar only displays, so it must not catch fingers meant for the free screen or a control
    // behind it.
    bar.raycastTarget = false;
    // Without a "Fill" part the bar's own image is the one that fills; with one, the bar stays
    // whole as the background and the part on top fills.
    ui::Image* fill = &bar;
    if (c.Fill) {
        fill = &partImage(bar.gameObject(), *c.Fill, "Fill");
        fill->raycastTarget = false;
    }
    fill->type = ui::Image::Type::Filled;
    // BarUI is the whole bar, background included, while BarImage is just the image whose fill
    // changes.
    hud.autoFire->BarUI = &bar.gameObject();
    hud.autoFire->BarImage = fill;
}

}  // namespace

// The returned pointers do not own anything: the components live on the canvas and its children,
// and are valid only as long as those are.
TouchHud BuildTouchHud(engine::World& world, const TouchLayout& layout) {
    TouchHud hud;
    // Fingers become pointer events on the HUD from the first frame on.
    ui::EventSystem::of(world);
    GameObject& canvas = periphery::HudCanvas(world, "TouchHUD", kTouchHudSortingOrder);
    // Replaces the canvas's reference resolution with the layout's, so that the authored positions
    // and sizes are scaled from the screen they were drawn for.
    if (auto* scaler = canvas.GetComponent<ui::CanvasScaler>())
        scaler->referenceResolution = layout.ReferenceResolution;
    hud.canvas = &canvas;
    // These come before any control, because the builders use the helper, the layers and the
    // auto-fire component without a null check.
    hud.helper = &canvas.AddComponent<kx_TouchHelper>();
    hud.pad = &canvas.AddComponent<kx_TouchPad>();
    hud.layers = &canvas.AddComponent<kx_MobileButtonLayers>();
    hud.autoFire = &canvas.AddComponent<kx_AutoWeaponFire>();
    canvas.AddComponent<kx_PlayerVoice>();
    // The switcher first: the arrow buttons bind to it.
    for (const TouchControlLayout& c : layout.Controls)
        if (c.kind == TouchControlKind::WeaponSwitcher) weaponSwitcher(canvas, c, hud);
    // The second pass makes everything else in the layout's order; switchers are skipped, as the
    // first pass has made them.
    for (const TouchControlLayout& c : layout.Controls) {
        switch (c.kind) {
            case TouchControlKind::Joystick:
                joystick(canvas, c, hud);
                break;
            case TouchControlKind::Button:
                button(canvas, c, hud);
                break;
            case TouchControlKind::AutoFireBar:
                autoFireBar(canvas, c, hud);
                break;
            case TouchControlKind::WeaponSwitcher:
                break;
        }
    }
    // Added after the controls because the joystick exists only now. If a layout built in code has
    // none, the handle stays empty and the link reports a stick at rest.
    hud.link = &canvas.AddComponent<kx_TouchGameLink>();
    hud.link->joystick = hud.joystick;
    hud.link->pad = hud.pad;
    hud.link->helper = hud.helper;
    hud.tally = &canvas.AddComponent<TouchTally>();
    hud.tally->helper = hud.helper;
    hud.tally->joystick = hud.joystick;
    hud.tally->pad = hud.pad;
    hud.tally->autoFire = hud.autoFire;
    return hud;
}

}  // namespace game
