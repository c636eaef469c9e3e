// The package's descent and the kit's arrival.
#include "player/kx_drop_delivery.h"

#include <cmath>

#include "match/clock_text.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "player/kx_network_item.h"

// Plays a supply drop from marker to landing and then makes the kit. Dispatch stores the time and
// kit, puts the package kLineHeight above the target, resets the markers and starts Deliver, which
// grows the line and circle, lowers the package and finally destroys this object. The visual parts
// are looked up again on each use, so a missing one is skipped without stopping the delivery. A
// time of zero or less becomes 0.01, because Deliver divides by it.
void kx_DropDelivery::Dispatch(engine::Vector3 position, float deliveryTime, std::string kit) {
    DeliveryTime = deliveryTime > 0.0f ? deliveryTime : 0.01f;
    InstacePrefab = std::move(kit);
    transform().setPosition(position);
    if (engine::Transform* package = PackageHolder.get())
        package->setPosition(position + engine::Vector3{0, kLineHeight, 0});
    if (engine::Transform* circle = CircleTransform.get()) circle->setLocalScale({});
    if (engine::LineRenderer* line = lineRender.get()) {
        if (line->positionCount() < 2) line->setPositionCount(2);
        line->SetPosition(1, {});
    }
    if (engine::ui::Text* text = TimeText.get()) text->gameObject().SetActive(false);
    StartCoroutine(Deliver());
}

engine::Routine kx_DropDelivery::Deliver() {
    float d = 0.0f;
    while (d < 1.0f) {
        // Half the frame time per frame makes the marker phase last two seconds, whatever
        // DeliveryTime is.
        d = std::min(1.0f, d + engine::Time::deltaTime() * 0.5f);
        const float e = LineExpandCurve.Evaluate(d);
        if (engine::Transform* circle = CircleTransform.get()) circle->setLocalScale({e, e, e});
        if (engine::LineRenderer* line = lineRender.get())
            line->SetPosition(1, {0, e * kLineHeight, 0});
        co_await engine::NextFrame{};
    }
    d = 0.0f;
    const engine::Vector3 target = transform().position();
    const engine::Vector3 start =
        PackageHolder ? PackageHolder->position() : target + engine::Vector3{0, kLineHeight, 0};
    if (engine::ui::Text* text = TimeText.get()) text->gameObject().SetActive(true);
    while (d < 1.0f) {
        d = std::min(1.0f, d + engine::Time::deltaTime() / DeliveryTime);
        if (engine::Transform* package = PackageHolder.get())
            package->setPosition(engine::Vector3::Lerp(start, target, DropCurve.Evaluate(d)));
        // Shows the time left: with DeliveryTime 10 and d at 0.3 that is 7 seconds.
        if (engine::ui::Text* text = TimeText.get())
            text->setText(match::ClockText(DeliveryTime - DeliveryTime * d));
        co_await engine::NextFrame{};
    }
    co_await engine::WaitForSeconds{1.5f};
    if (!DeliveryEffect.empty()) world().scenes().instantiate(DeliveryEffect, target, {});
    // An unknown kit only loses its contents; the descent, effect and sound still play.
    if (InstacePrefab.empty() || !world().scenes().hasPrefab(InstacePrefab))
        engine::Log::Warning("No kit instance");
    else if (engine::GameObject* kit = world().scenes().instantiate(InstacePrefab, target, {}))
        // Every client makes this kit itself: it is a level item with a name they all give it,
        // not one to announce (each client would make copies of the others').
        if (kx_NetworkItem* item = kit->GetComponent<kx_NetworkItem>()) {
            item->isSceneItem = true;
            // The name is built from the kit and the rounded landing spot: kit K landing at x
            // 12.4, z -7.6 becomes "Supply K 12,-8".
            item->m_itemName = "Supply " + InstacePrefab + " " +
                               std::to_string(static_cast<int>(std::round(target.x))) + "," +
                               std::to_string(static_cast<int>(std::round(target.z)));
        }
    if (DropSound) engine::AudioSource::PlayClipAtPoint(DropSound, target);
    engine::Destroy(&gameObject());
}
