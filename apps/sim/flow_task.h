// A simulated person's way through the game's screens, written as it reads: do this, wait
// until the screen shows that, go on. A FlowTask is a coroutine the run's frame loop polls
// once a frame; it waits on a condition with a step name and a limit in simulated seconds
// (FLOW_UNTIL), and may wait on another FlowTask, a part of the way such as signing in
// (FLOW_AWAIT). A step that does not finish in its time fails the task with the step's
// name; an exception thrown inside fails it with its text.
//
// The waits are stored by a plain call and the coroutine then suspends on an empty
// awaiter: g++ 12 destroys temporaries of a co_await expression twice, so nothing with a
// destructor may be built in one.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sim::match {

struct Until {
    std::string step;
    double limitSeconds = 30.0;
    std::function<bool()> done;
};

class FlowTask {
  public:
    struct promise_type {
        std::optional<Until> waiting;
        double waitingSince = -1.0;
        std::unique_ptr<FlowTask> child;
        std::string failure;
        bool finished = false;

        FlowTask get_return_object() {
            return FlowTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() {
            try {
                std::rethrow_exception(std::current_exception());
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an unknown failure";
            }
        }
    };

    // Inside a task: what its next suspension waits on.
    static void Wait(std::string step, double limitSeconds, std::function<bool()> done) {
        promise_type* p = running();
        p->waiting = Until{std::move(step), limitSeconds, std::move(done)};
        p->waitingSince = -1.0;
    }
    static void Await(FlowTask child) {
        running()->child = std::make_unique<FlowTask>(std::move(child));
    }

    FlowTask() = default;
    explicit FlowTask(std::coroutine_handle<promise_type> h) : handle_(h) {}
    FlowTask(FlowTask&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    FlowTask& operator=(FlowTask&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~FlowTask() { destroy(); }

    // Runs the task on as far as it can at simulated time `now`; true while it goes on.
    bool Poll(double now) {
        if (!handle_ || done()) return false;
        promise_type& p = handle_.promise();
        for (;;) {
            if (p.child) {
                if (p.child->Poll(now)) return true;
                if (!p.child->failure().empty()) {
                    p.failure = p.child->failure();
                    return false;
                }
                p.child.reset();
            } else if (p.waiting) {
                if (p.waitingSince < 0) p.waitingSince = now;
                if (!p.waiting->done()) {
                    if (now - p.waitingSince > p.waiting->limitSeconds) {
                        p.failure = "the step \"" + p.waiting->step + "\" did not finish within " +
                                    std::to_string(static_cast<int>(p.waiting->limitSeconds)) +
                                    " s of game time";
                        return false;
                    }
                    return true;
                }
                p.waiting.reset();
            }
            promise_type* outer = std::exchange(running(), &p);
            handle_.resume();
            running() = outer;
            if (p.finished) return false;
            if (!p.failure.empty()) return false;
        }
    }
    bool done() const { return !handle_ || handle_.promise().finished || !failure().empty(); }
    bool ok() const { return handle_ && handle_.promise().finished && failure().empty(); }
    const std::string& failure() const {
        static const std::string none;
        return handle_ ? handle_.promise().failure : none;
    }
    // The step it waits on now, for progress lines.
    std::string step() const {
        if (!handle_) return {};
        const promise_type& p = handle_.promise();
        if (p.child) return p.child->step();
        return p.waiting ? p.waiting->step : std::string();
    }

  private:
    static promise_type*& running() {
        thread_local promise_type* current = nullptr;
        return current;
    }
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

}  // namespace sim::match

// Waits until `done` holds, failing the task after `limit` seconds: FLOW_UNTIL("the
// lobby", 30, [&] { return inLobby(c); });
#define FLOW_UNTIL(step, limit, ...)                            \
    do {                                                        \
        ::sim::match::FlowTask::Wait(step, limit, __VA_ARGS__); \
        co_await std::suspend_always{};                         \
    } while (false)
// Runs another task to its end (its failure is this one's): FLOW_AWAIT(signIn(c, false));
#define FLOW_AWAIT(...)                             \
    do {                                            \
        ::sim::match::FlowTask::Await(__VA_ARGS__); \
        co_await std::suspend_always{};             \
    } while (false)
