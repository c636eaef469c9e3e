// Suspension points of routines: each records what the routine waits for, read against
// the current world's clock when the world steps it.
#include "platform/engine/routine.h"

#include "platform/engine/world.h"

namespace engine {

namespace {
detail::WaitState& stateOf(Routine::Handle h) { return h.promise().wait; }
std::int64_t currentFrame() { return World::current() ? World::current()->time().frameCount : 0; }
}  // namespace

void Routine::destroy() {
    if (!handle_) return;
    if (auto child = handle_.promise().child) child.destroy();
    handle_.destroy();
    handle_ = {};
}

bool Routine::await_suspend(Handle parent) noexcept {
    // Routines start suspended, so the nested one runs now up to its first wait; the
    // parent goes on at once if it finished, else when it finishes.
    Handle child = release();
    child.resume();
    if (child.done()) {
        if (child.promise().error) Log::Error("A nested routine ended with an exception.");
        child.destroy();
        return false;
    }
    auto& w = stateOf(parent);
    w.frame = currentFrame();
    parent.promise().child = child;
    w.kind = detail::WaitKind::Child;
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& w = stateOf(h);
    w.kind = detail::WaitKind::NextFrame;
    w.frame = currentFrame();
}

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& w = stateOf(h);
    w.kind = detail::WaitKind::GameTime;
    w.until = (World::current() ? World::current()->time().time : 0.0) + seconds;
    w.frame = currentFrame();
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    auto& w = stateOf(h);
    w.kind = detail::WaitKind::RealTime;
    w.until = (World::current() ? World::current()->time().unscaledTime : 0.0) + seconds;
    w.frame = currentFrame();
}

void WaitUntil::await_suspend(Routine::Handle h) noexcept {
    auto& w = stateOf(h);
    w.kind = detail::WaitKind::Until;
    w.predicate = std::move(predicate);
    w.frame = currentFrame();
}

void WaitWhile::await_suspend(Routine::Handle h) noexcept {
    auto& w = stateOf(h);
    w.kind = detail::WaitKind::While;
    w.predicate = std::move(predicate);
    w.frame = currentFrame();
}

}  // namespace engine
