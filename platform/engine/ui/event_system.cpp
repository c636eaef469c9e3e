// Pointer routing: hit test over the canvases in drawing order, then handler look-up up
// the parent chain, with the press, click and drag rules of touch and mouse UIs.
#include "platform/engine/ui/event_system.h"

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/system.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace engine::ui {

namespace {

// Turns pointer positions into calls on UI handlers. Before Update the feeder polls the world's
// input; a press, hover or release then finds the front element with Raycast, climbs its parents
// to the nearest object with a fitting handler and sends the event to the handlers there. What a
// press found is kept per pointer id in pointers_, so later moves go to the drag handler chosen
// then, and a release can be compared with the press. Click and Drag run the same functions from
// code under the mouse's id, -1.
struct Hit {
    GameObject* object = nullptr;
    int order = 0;
    long index = -1;
};

// The first enabled graphic that accepts raycasts decides for the whole object; later ones aren't
// tried when the point misses it. A group that doesn't block raycasts lets the pointer through.
bool takesPointer(const GameObject& go, Vector2 point) {
    for (const auto& c : go.components()) {
        auto* g = dynamic_cast<const Graphic*>(c.get());
        if (!g || c->isDestroying() || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
        if (!groupStateOf(go).blocksRaycasts) return false;
        return g->rectTransform()->containsScreenPoint(point);
    }
    return false;
}

// Visits a parent before its children and counts index along the way, so within one root a child
// or later sibling beats what was visited before it. An inactive object or disabled canvas drops
// its whole subtree, but a point outside a parent can still hit its children.
void hitTest(GameObject& go, Vector2 point, int order, long& index, Hit& best) {
    if (go.isDestroying() || !go.activeInHierarchy()) return;
    if (const Canvas* c = go.GetComponent<Canvas>(); c && !c->isEnabled()) return;
    ++index;
    // The index only settles ties of order: order 5 at index 2 beats order 1 at index 40.
    if (takesPointer(go, point) &&
        (order > best.order || (order == best.order && index > best.index)))
        best = {&go, order, index};
    for (Transform* child : go.transform().children())
        hitTest(child->gameObject(), point, order, index, best);
}

template <class I>
I* handlerOn(GameObject& go) {
    for (const auto& c : go.components()) {
        if (c->isDestroying()) continue;
        auto* b = dynamic_cast<Behaviour*>(c.get());
        // A component that isn't a Behaviour has no enabled state to check and passes. Skipping a
        // disabled one lets findHandler go on to the parents.
        if (b && !b->isActiveAndEnabled()) continue;
        if (auto* handler = dynamic_cast<I*>(c.get())) return handler;
    }
    return nullptr;
}

template <class I>
GameObject* findHandler(GameObject* from) {
    // The search includes the starting object, so a press on a button's label reaches the button
    // above it.
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent())
        if (handlerOn<I>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

// Every enabled handler of the kind on the object hears the event, in component order (a
// button and a touch blocker on one element both see the press).
template <class I, class F>
void send(GameObject* target, F&& call) {
    if (!target) return;
    const auto& components = target->components();
    // Goes by index and rereads the size on each pass, because a handler may add components and so
    // invalidate iterators.
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->isDestroying()) continue;
        auto* b = dynamic_cast<Behaviour*>(c);
        if (b && !b->isActiveAndEnabled()) continue;
        if (auto* handler = dynamic_cast<I*>(c)) call(*handler);
    }
}

// A hit on a descendant counts as a hit on the element, which lets Click work on a button whose
// label is in front.
bool isUnder(const GameObject* hit, const GameObject& element) {
    for (const Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == &element) return true;
    return false;
}

}  // namespace

// Turns the world's input into pointer events before Update.
class EventSystem::Feeder final : public System {
  public:
    explicit Feeder(EventSystem& events) : events_(events) {}
    void beforeUpdate() override {
        // With feedFromInput off, pointers change only through direct calls such as PointerDown or
        // Click.
        if (events_.feedFromInput) events_.pollInput();
    }

  private:
    EventSystem& events_;
};

EventSystem::EventSystem(World& world) : world_(world), feeder_(std::make_unique<Feeder>(*this)) {
    world_.addSystem(feeder_.get());
}

// The world holds the raw pointer given in the constructor, so it must let go of the feeder before
// feeder_ is freed.
EventSystem::~EventSystem() { world_.removeSystem(feeder_.get()); }

EventSystem& EventSystem::of(World& world) { return world.service<EventSystem>(); }

void EventSystem::pollInput() {
    Input& input = Input::of(world_);
    const Vector3 m = input.mousePosition();
    const Vector2 mouse{m.x, m.y};
    const bool moved = !(mouse == lastMouse_);
    lastMouse_ = mouse;
    // Without an acceptsPress hook each press is accepted.
    auto accepted = [this](int id, Vector2 at) { return !acceptsPress || acceptsPress(id, at); };
    // No separate move is sent on the frame of a press, as PointerDown records the position
    // itself. A refused press sends nothing, and its release is then ignored because the pointer
    // was never marked pressed.
    if (input.getMouseButtonDown(0)) {
        if (accepted(-1, mouse)) PointerDown(-1, mouse);
    } else if (moved)
        PointerMove(-1, mouse);
    // Checked after the press, so a press and release within one frame still make a click.
    if (input.getMouseButtonUp(0)) PointerUp(-1, mouse);
    for (const Touch& t : input.touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                if (accepted(t.fingerId, t.position)) PointerDown(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
                PointerMove(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                PointerUp(t.fingerId, t.position);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
}

EventSystem* EventSystem::current() {
    World* w = World::current();
    return w ? &of(*w) : nullptr;
}

GameObject* EventSystem::Raycast(Vector2 screenPoint) const {
    Hit best{nullptr, 0, -1};
    bool any = false;
    for (GameObject* root : CanvasRoots(world_)) {
        const int order = root->GetComponent<Canvas>()->sortingOrder;
        // Starting at the first root's order with index -1 lets its very first element win, even
        // when the order is negative.
        if (!any) best.order = order;
        any = true;
        long index = -1;
        hitTest(*root, screenPoint, order, index, best);
    }
    return best.object;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // A hovering pointer has an entry too, but counts as absent until it is pressed.
    return it == pointers_.end() || !it->second.pressed ? nullptr : &it->second.data;
}

void EventSystem::PointerDown(int pointerId, Vector2 position) {
    Pointer& p = pointers_[pointerId];
    // A blank event keeps the drag flag, delta and click count of an earlier press from carrying
    // over.
    p.data = {};
    p.data.pointerId = pointerId;
    p.data.position = p.data.pressPosition = position;
    p.pressed = true;
    GameObject* hit = Raycast(position);
    p.data.pointerEnter = hit;
    // The three look-ups are separate and may end at different objects: a button inside a
    // scrolling list can take the click while the list takes the drag.
    p.downHandler = findHandler<IPointerDownHandler>(hit);
    p.clickHandler = findHandler<IPointerClickHandler>(hit);
    p.dragHandler = findHandler<IDragHandler>(hit);
    p.data.pointerPress = p.downHandler ? p.downHandler : p.clickHandler;
    send<IPointerDownHandler>(p.downHandler.get(),
                              [&](IPointerDownHandler& h) { h.OnPointerDown(p.data); });
}

void EventSystem::PointerMove(int pointerId, Vector2 position) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end() || !it->second.pressed) {
        // Hover: enter and exit as the element under the pointer changes.
        Pointer& p = pointers_[pointerId];
        p.data.pointerId = pointerId;
        p.data.delta = position - p.data.position;
        p.data.position = position;
        GameObject* before = p.data.pointerEnter.get();
        GameObject* now = Raycast(position);
        if (before != now) {
            // Exit goes out before pointerEnter changes, so its handlers still see the element
            // being left; enter handlers see the new one.
            send<IPointerExitHandler>(findHandler<IPointerExitHandler>(before),
                                      [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
            p.data.pointerEnter = now;
            send<IPointerEnterHandler>(findHandler<IPointerEnterHandler>(now),
                                       [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
        }
        return;
    }
    Pointer& p = it->second;
    p.data.delta = position - p.data.position;
    p.data.position = position;
    GameObject* drag = p.dragHandler.get();
    if (!drag) return;
    // Measured from where the press began, so slow movement adds up: with a threshold of 10, steps
    // of 4 along a line start the drag on the third move, at 12. That same move also sends the
    // first OnDrag.
    if (!p.data.dragging && Vector2::Distance(position, p.data.pressPosition) >= dragThreshold) {
        p.data.dragging = true;
        send<IBeginDragHandler>(findHandler<IBeginDragHandler>(drag),
                                [&](IBeginDragHandler& h) { h.OnBeginDrag(p.data); });
    }
    if (p.data.dragging) send<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p.data); });
}

void EventSystem::PointerUp(int pointerId, Vector2 position) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end() || !it->second.pressed) return;
    Pointer& p = it->second;
    p.data.delta = position - p.data.position;
    p.data.position = position;
    // Moves while pressed leave pointerEnter alone, so this is still the element that was pressed,
    // and the up event goes there wherever the release happens.
    GameObject* pressed = p.data.pointerEnter.get();
    send<IPointerUpHandler>(findHandler<IPointerUpHandler>(pressed),
                            [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
    GameObject* hit = Raycast(position);
    GameObject* clickNow = findHandler<IPointerClickHandler>(hit);
    // Handlers are compared, not the elements hit: pressing a button's label and releasing on its
    // icon still clicks. A drag cancels the click, even if it returns to its start.
    if (!p.data.dragging && clickNow && clickNow == p.clickHandler.get()) {
        p.data.clickCount = 1;
        send<IPointerClickHandler>(clickNow,
                                   [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
    }
    if (p.data.dragging)
        send<IEndDragHandler>(findHandler<IEndDragHandler>(p.dragHandler.get()),
                              [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });
    // Reset only after the events are sent, so up and end-drag handlers still see the press and
    // the drag flag.
    p.pressed = false;
    p.data.dragging = false;
    p.data.pointerPress = nullptr;
    // Lets the next hover compare with what is under the pointer now.
    p.data.pointerEnter = hit;
}

namespace {
std::optional<Vector2> centreOf(GameObject& element) {
    if (!element.activeInHierarchy()) return std::nullopt;
    auto* rect = element.GetComponent<RectTransform>();
    if (!rect) return std::nullopt;
    return rect->screenRect().center();
}
}  // namespace

bool EventSystem::Click(GameObject& element) {
    auto at = centreOf(element);
    // Fails when something else covers the element's centre, since a real pointer couldn't reach
    // it there either.
    if (!at || !isUnder(Raycast(*at), element)) return false;
    PointerDown(-1, *at);
    PointerUp(-1, *at);
    return true;
}

bool EventSystem::Click(std::string_view widgetPath) {
    GameObject* element = FindWidget(world_, widgetPath);
    return element && Click(*element);
}

bool EventSystem::Drag(GameObject& element, Vector2 by, int steps) {
    auto at = centreOf(element);
    // Refusing fewer than one step also keeps the division below from dividing by zero.
    if (!at || !isUnder(Raycast(*at), element) || steps < 1) return false;
    PointerDown(-1, *at);
    // Moves in equal parts and ends on the full distance: (100,0) in 4 steps visits 25, 50, 75 and
    // 100. A distance below dragThreshold starts no drag, and the release may then count as a
    // click.
    for (int i = 1; i <= steps; ++i)
        PointerMove(-1, *at + by * (static_cast<float>(i) / static_cast<float>(steps)));
    PointerUp(-1, *at + by);
    return true;
}

}  // namespace engine::ui
