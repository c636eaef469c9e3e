// The local player's movement: input and body states, the physics step, falls, ladders,
// jump pads, crouch transitions, slides and footsteps.
//
// [SECTION] index: life cycle; per frame; input; physics step; ground and falls; ladders;
// crouch and slide; small operations.
#include "player/kx_first_person_controller.h"

#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "input/kx_game_input.h"
#include "input/kx_touch_helper.h"
#include "periphery/kx_crosshair.h"
#include "periphery/kx_player_hud.h"
#include "platform/engine/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "player/i_player_gun_manager.h"
#include "player/i_player_touch_input.h"
#include "player/kx_footstep.h"
#include "player/kx_ladder.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_references.h"
#include "player/match_link.h"

using engine::Vector3;
using Korvo::Runtime::Level::kx_Ladder;

namespace {
// Drives the local player's capsule from input, with State naming what the body is doing. OnUpdate
// turns the view, reads jump and crouch presses, detects take-off and landing, and reacts to a
// changed State; OnFixedUpdate reads the movement axes, picks the speed and moves the capsule
// through Move or OnClimbing. The two share State, m_Jump and m_MoveDir: a jump press is stored in
// the frame step and used up by DoJump in a physics step. Ladder moves and crouch transitions run
// as coroutines beside them.
constexpr float kStandHeight = 2.0f;
constexpr float kCrouchHeight = 1.4f;
// Keeps the feet in place when the capsule shrinks: standing, the bottom is at 0 - 2.0 / 2 = -1.0,
// and crouched it is at -0.3 - 1.4 / 2 = -1.0 as well.
constexpr Vector3 kCrouchCenter{0.0f, -0.3f, 0.0f};
constexpr float kCrouchCameraHeight = 0.2f;
constexpr float kHeadClearance = 2.05f;  // what a standing player needs above its feet
constexpr float kSlideBlockDistance = 1.0f;
constexpr float kMaxSlopePushAngle = 75.0f;
constexpr float kLadderJumpPush = 30.0f;
constexpr float kLadderMoveSeconds = 0.4f;
constexpr float kFallEvaluationDelay = 0.4f;
constexpr float kMinSpeed = 2.0f, kMaxSpeed = 12.0f;
// The head test and the slide's look-ahead skip the player's own capsule by this much.
constexpr float kSelfSkin = 0.02f;
}  // namespace

// [SECTION] life cycle

float kx_FirstPersonController::now() const { return engine::Time::time(); }

bool kx_FirstPersonController::isLocal() const { return isMine(); }

physics::CharacterController* kx_FirstPersonController::capsule() const {
    kx_PlayerReferences* refs = playerReferences.get();
    physics::CharacterController* cc = refs ? refs->characterController.get() : nullptr;
    // The fallback serves calls made while playerReferences is not filled in, which Awake does for
    // the local player only.
    return cc ? cc : GetComponent<physics::CharacterController>();
}

void kx_FirstPersonController::Awake() {
    kx_Behaviour::Awake();
    if (!isLocal()) return;
    playerReferences = GetComponent<kx_PlayerReferences>();
    if (engine::Transform* cam = CameraRoot.get()) defaultCameraRPosition = cam->localPosition();
    m_Jumping = false;
    engine::AudioSource& source = gameObject().AddComponent<engine::AudioSource>();
    source.playOnAwake = false;
    m_AudioSource = &source;
    if (engine::Transform* head = headRoot.get()) mouseLook.Init(transform(), *head);
    lastJumpTime = now();
    RunFov = 0.0f;
    // A tenth of the capsule's radius, used by the sphere cast in Move, so the ground normal is
    // taken from close under the body's middle.
    if (physics::CharacterController* cc = capsule()) capsuleRadious = cc->radius() * 0.1f;
    // Someone who joins after the clock has started gets control at once; otherwise OnMatchStart
    // grants it.
    isControlable_ = match_link::IsClockStarted();
    if (kx_PlayerHUD* hud = kx_PlayerHUD::Instance()) {
        if (!PostureIconUI) PostureIconUI = hud->PostureIcon;
        if (!JumpLadderUI) JumpLadderUI = hud->JumpLadder;
    }
    speed_ = engine::Mathf::Clamp(WalkSpeed - WeaponWeight, kMinSpeed, kMaxSpeed);
}

void kx_FirstPersonController::OnEnable() {
    kx_Behaviour::OnEnable();
    // subscribed_ pairs this with OnDisable: a repeated enable adds no handler twice, and a copy
    // that is not the local player's has nothing to remove.
    if (!isLocal() || subscribed_) return;
    kx_EventHandler::onRoundEnd +=
        kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnRoundEnd>(this);
    kx_EventHandler::onChangeWeapon +=
        kx_EventHandler::IntEvent::Bind<&kx_FirstPersonController::OnChangeWeapon>(this);
    kx_EventHandler::onMatchStart +=
        kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnMatchStart>(this);
    kx_EventHandler::onGameSettingsChange +=
        kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnGameSettingsChanged>(this);
    kx_EventHandler::onLocalAimChanged +=
        kx_EventHandler::BoolEvent::Bind<&kx_FirstPersonController::OnAimChange>(this);
    if (world().isTouch()) {
        kx_TouchHelper::OnJump +=
            kx_TouchHelper::ButtonEvent::Bind<&kx_FirstPersonController::OnJump>(this);
        kx_TouchHelper::OnCrouch +=
            kx_TouchHelper::ButtonEvent::Bind<&kx_FirstPersonController::OnCrouchClicked>(this);
    }
    subscribed_ = true;
}

void kx_FirstPersonController::OnDisable() {
    if (subscribed_) {
        kx_EventHandler::onRoundEnd -=
            kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnRoundEnd>(this);
        kx_EventHandler::onChangeWeapon -=
            kx_EventHandler::IntEvent::Bind<&kx_FirstPersonController::OnChangeWeapon>(this);
        kx_EventHandler::onMatchStart -=
            kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnMatchStart>(this);
        kx_EventHandler::onGameSettingsChange -=
            kx_EventHandler::VoidEvent::Bind<&kx_FirstPersonController::OnGameSettingsChanged>(
                this);
        kx_EventHandler::onLocalAimChanged -=
            kx_EventHandler::BoolEvent::Bind<&kx_FirstPersonController::OnAimChange>(this);
        kx_TouchHelper::OnJump -=
            kx_TouchHelper::ButtonEvent::Bind<&kx_FirstPersonController::OnJump>(this);
        kx_TouchHelper::OnCrouch -=
            kx_TouchHelper::ButtonEvent::Bind<&kx_FirstPersonController::OnCrouchClicked>(this);
        subscribed_ = false;
    }
    kx_Behaviour::OnDisable();
}

// Takes the weapon's weight off, then clamps: 8 with a weight of 1.5 gives 6.5, while 3 with a
// weight of 2 gives 1 and is raised to 2. A request of 0 is raised to 2 too, so an idle player
// stands still because m_Input is zero, not because of the speed.
void kx_FirstPersonController::setSpeed(float requested) {
    speed_ = engine::Mathf::Clamp(requested - WeaponWeight, kMinSpeed, kMaxSpeed);
}

bool kx_FirstPersonController::isGrounded() const {
    physics::CharacterController* cc = capsule();
    return cc && cc->isGrounded();
}

// [SECTION] per frame

void kx_FirstPersonController::OnUpdate() {
    if (!isLocal()) return;
    if (physics::CharacterController* cc = capsule()) {
        Velocity = cc->velocity();
        VelocityMagnitude = Velocity.magnitude();
    }
    if (engine::Transform* head = headRoot.get()) {
        const float dt = engine::Time::deltaTime();
        if (world().isTouch()) {
            IPlayerTouchInput* touch = touchInput();
            const engine::Vector2 pad =
                touch ? touch->LookPad(mouseLook.CurrentSensitivity) : engine::Vector2{};
            mouseLook.CameraRotation(transform(), *head, pad, dt);
        } else if (kx_GameInput::Accepting()) {
            kx_Ladder* ladder = isClimbing ? m_Ladder.get() : nullptr;
            const engine::Transform* facing = ladder ? ladder->InsertionPoint.get() : nullptr;
            mouseLook.LookRotation(transform(), *head, facing,
                                   {kx_GameInput::MouseX(), kx_GameInput::MouseY()}, dt);
        }
    }
    // After the round's end the view still turns, but presses, landings and state changes are no
    // longer handled.
    if (Finish) return;
    readMovementInput();
    GroundDetection();
    // Compared last, so changes made by input, by ground detection and by the physics steps since
    // the previous frame arrive as one step from the old state to the final one.
    if (State != lastState) {
        OnStateChanged(lastState, State);
        lastState = State;
    }
}

// [SECTION] input

void kx_FirstPersonController::readMovementInput() {
    const bool touch = world().isTouch();
    if (State == PlayerState::Sliding) {
        slideForce -= engine::Time::deltaTime() * slideFriction;
        setSpeed(slideForce);
        // Jump is the only press read during a slide, and it does not wait for JumpMinRate as an
        // ordinary jump does.
        if (!kx_GameInput::Jump(GameInputType::Down)) return;
        State = PlayerState::Jumping;
        m_Jump = true;
    }
    if (touch) return;  // the touch buttons call OnJump and OnCrouchClicked
    // The press lasts one frame and may fall between two physics steps, so m_Jump holds it until
    // DoJump clears it.
    if (!m_Jump && State != PlayerState::Crouching && now() - lastJumpTime > JumpMinRate)
        m_Jump = kx_GameInput::Jump(GameInputType::Down);
    // During a forced crouch the crouch button is ignored until GroundDetection finds room
    // overhead.
    if (State == PlayerState::Jumping || State == PlayerState::Climbing || forcedCrouch) return;
    if (KeepToCrouch) {
        Crounching = kx_GameInput::Crouch(GameInputType::Hold);
        // In hold mode the button is read each frame, so CrouchChange runs only when its value
        // flips.
        if (Crounching != lastCrouchState) {
            CrouchChange();
            lastCrouchState = Crounching;
        }
    } else if (kx_GameInput::Crouch(GameInputType::Down)) {
        Crounching = !Crounching;
        CrouchChange();
    }
}

IPlayerTouchInput* kx_FirstPersonController::touchInput() {
    if (IPlayerTouchInput* known = touch_.get()) return known;
    touch_.reset(engine::FindObjectOfType<IPlayerTouchInput>());
    return touch_.get();
}

void kx_FirstPersonController::OnJump() {
    if (!m_Jump && State != PlayerState::Crouching) m_Jump = true;
}

void kx_FirstPersonController::OnCrouchClicked() {
    Crounching = !Crounching;
    CrouchChange();
}

// Writes m_Input and State, and hands the wanted speed back through requested for setSpeed to
// weigh and clamp. Until control is granted it returns before reading any axis, leaving m_Input
// and State alone.
void kx_FirstPersonController::GetInput(float& requested) {
    const bool touch = world().isTouch();
    if (!isControlable_) {
        requested = 0.0f;
        return;
    }
    if (touch) {
        IPlayerTouchInput* pad = touchInput();
        const engine::Vector2 stick = pad ? pad->Joystick() : engine::Vector2{};
        HorizontalInput = stick.x;
        // The factor lets a stick ask for running, which needs more than 1 below: 0.9 becomes
        // 1.125 and runs, 0.7 becomes 0.875 and walks. The excess is removed when m_Input is
        // normalized.
        VerticalInput = stick.y * 1.25f;
    } else {
        HorizontalInput = kx_GameInput::Horizontal();
        VerticalInput = kx_GameInput::Vertical();
    }
    // A slide goes straight ahead whatever the player presses.
    if (State == PlayerState::Sliding) {
        HorizontalInput = 0.0f;
        VerticalInput = 1.0f;
    }
    m_Input = {HorizontalInput, VerticalInput};
    // Returning here keeps the ground states below from replacing a drop or a glide; OnLand ends
    // them.
    if (State == PlayerState::Dropping || State == PlayerState::Gliding) {
        requested = 0.0f;
        return;
    }
    if (State != PlayerState::Climbing && State != PlayerState::Sliding) {
        const bool idleRule = State != PlayerState::Crouching && State != PlayerState::Jumping;
        const bool crouched = State == PlayerState::Crouching;
        if (m_Input.magnitude() == 0.0f) {
            if (isGrounded() && idleRule) State = PlayerState::Idle;
        } else if (!touch) {
            // Running and walking need forward input. Strafing or backing up counts as Idle, yet
            // still moves, since an Idle player who is not crouching gets WalkSpeed below.
            if (kx_GameInput::Run(GameInputType::Hold) && !crouched && VerticalInput > 0.0f)
                State = PlayerState::Running;
            else if (VerticalInput > 0.0f && !crouched)
                State = PlayerState::Walking;
            else if (idleRule)
                State = PlayerState::Idle;
        } else if (VerticalInput != 0.0f) {
            if (VerticalInput > 1.0f && !crouched)
                State = PlayerState::Running;
            else if (!crouched)
                State = PlayerState::Walking;
        } else if (idleRule) {
            State = PlayerState::Idle;
        }
    }
    if (!Crounching)
        requested = State == PlayerState::Running ? runSpeed : WalkSpeed;
    else
        requested = State == PlayerState::Crouching ? crouchSpeed : runSpeed;
    // Pressing forward and right gives (1, 1), length 1.41, which becomes about (0.71, 0.71), so
    // diagonals are no faster. Shorter inputs keep their length, for a half-pushed stick.
    if (m_Input.magnitude() > 1.0f) m_Input = m_Input.normalized();
    if (RunFovEffect)
        RunFov = engine::Mathf::Lerp(RunFov, State == PlayerState::Running ? runFOVAmount : 0.0f,
                                     engine::Time::deltaTime() * 6.0f);
}

// [SECTION] physics step

void kx_FirstPersonController::OnFixedUpdate() {
    if (!isLocal() || Finish) return;
    physics::CharacterController* cc = capsule();
    // While MoveTo carries the player along a ladder it sets the position itself, and a capsule
    // move here would work against it.
    if (!cc || !cc->isActiveAndEnabled() || MoveToStarted) return;
    if (kx_GameInput::Accepting() || world().isTouch()) {
        float requested = speed_;
        GetInput(requested);
        setSpeed(requested);
    } else if (State != PlayerState::Sliding) {
        // With input not accepted the player stops walking, but Move still runs below so that
        // gravity keeps acting. A slide under way keeps its input.
        m_Input = {};
    }
    if (isClimbing && m_Ladder)
        OnClimbing();
    else
        Move();
    m_JumpBob.FixedStep(engine::Time::fixedDeltaTime());
}

// Builds m_MoveDir for one physics step by case: grounded, gliding, dropping or plain air. The
// vector is kept between steps, which is what lets vertical speed build up in the plain air case;
// the grounded, gliding and dropping cases set the vertical part afresh.
void kx_FirstPersonController::Move() {
    physics::CharacterController* cc = capsule();
    const float dt = engine::Time::fixedDeltaTime();
    const Vector3 gravity = physics::Physics::gravity();
    desiredMove = transform().forward() * m_Input.y + transform().right() * m_Input.x;
    if (cc->isGrounded()) {
        physics::RaycastHit hit;
        const physics::LayerMask ground = physics::LayerMask::all().without(gameObject().layer());
        if (physics::Physics::SphereCast(transform().position(), capsuleRadious, Vector3::down(),
                                         hit, cc->height() * 0.5f + kSelfSkin, ground,
                                         physics::QueryTriggerInteraction::Ignore)) {
            surfaceNormal = hit.normal;
            // Projection shortens the direction, so it is normalized and given back the input's
            // own length; a half-pushed stick stays at half strength.
            desiredMove = Vector3::ProjectOnPlane(desiredMove, hit.normal).normalized() *
                          desiredMove.magnitude();
        } else {
            surfaceNormal = Vector3::up();
        }
        m_MoveDir.x = desiredMove.x * speed_;
        m_MoveDir.z = desiredMove.z * speed_;
        const float slope = Vector3::Angle(surfaceNormal, Vector3::up());
        // On ground steeper than the capsule can climb, but under 75 degrees, the player is pushed
        // downhill. With a normal of (0.87, 0.5, 0), gravity -9.81 and slopeFriction 1, push is
        // 0.5 * 8.81 = 4.4, which adds about 3.8 to x.
        if (slope < kMaxSlopePushAngle && slope > cc->slopeLimit()) {
            const float push = (1.0f - surfaceNormal.y) * (-gravity.y - slopeFriction);
            m_MoveDir.x += push * surfaceNormal.x;
            m_MoveDir.z += push * surfaceNormal.z;
        }
        // A steady downward speed holds the capsule to the ground over small dips. It must be set
        // before DoJump, which replaces it with the take-off speed.
        m_MoveDir.y = -m_StickToGroundForce;
        hasTouchGround = true;
        if (m_Jump || hasPlatformJump) DoJump();
    } else if (State == PlayerState::Gliding) {
        m_MoveDir.x = desiredMove.x * speed_ * AirControlMultiplier * 5.0f;
        m_MoveDir.z = desiredMove.z * speed_ * AirControlMultiplier * 5.0f;
        // Set, not added, so a glide sinks at a constant rate: gravity -9.81, a multiplier of 1
        // and a step of 0.02 s give about -2.9.
        m_MoveDir.y = gravity.y * m_GravityMultiplier * 15.0f * dt;
    } else if (State == PlayerState::Dropping) {
        const float pitch = mouseLook.VerticalAngle();
        // Only a pitch between 0 and 180 speeds up the drop: 45 gives t 0.5, halfway through
        // dropTiltSpeedRange, and 90 or more gives its far end, while 330 gives 0 and its near
        // end.
        const float t =
            (pitch > 0.0f && pitch < 180.0f) ? engine::Mathf::Clamp01(pitch / 90.0f) : 0.0f;
        engine::Transform* head = headRoot.get();
        Vector3 drop =
            (head ? head->forward() : transform().forward()) * engine::Mathf::Clamp01(m_Input.y);
        // The view direction may steer the drop but not lift the player.
        if (drop.y > 0.0f) drop.y = 0.0f;
        desiredMove = drop;
        const float factor = engine::Mathf::Lerp(m_GravityMultiplier * dropTiltSpeedRange.x,
                                                 m_GravityMultiplier * dropTiltSpeedRange.y, t);
        m_MoveDir = gravity * factor * dt + desiredMove * dropControlSpeed;
    } else {
        m_MoveDir.y += gravity.y * m_GravityMultiplier * dt;
        m_MoveDir.x = AirControlMultiplier * desiredMove.x * speed_;
        m_MoveDir.z = AirControlMultiplier * desiredMove.z * speed_;
    }
    m_CollisionFlags = cc->Move(m_MoveDir * dt);
}

// Starts the jump from the ground, with a pad's force taking precedence over jumpSpeed. Both
// requests are cleared together, so a press made on a pad does not cause a second jump.
void kx_FirstPersonController::DoJump() {
    m_MoveDir.y = hasPlatformJump ? PlatformJumpForce : jumpSpeed;
    PlayJumpSound();
    m_Jump = false;
    hasPlatformJump = false;
    m_Jumping = true;
    State = PlayerState::Jumping;
    lastJumpTime = now();
}

// Only records the request; Move carries it out in the next physics step that finds the player
// grounded. JumpInmune spares the player the fall damage of the landing that follows.
void kx_FirstPersonController::PlatformJump(float force) {
    PlatformJumpForce = force;
    hasPlatformJump = true;
    JumpInmune = true;
}

void kx_FirstPersonController::DoDrop() {
    if (isGrounded()) {
        engine::Log::Info("Can't drop when player is in a surface");
        return;
    }
    State = PlayerState::Dropping;
}

void kx_FirstPersonController::DoGliding() {
    if (isGrounded()) {
        engine::Log::Info("Can't gliding when player is in a surface");
        return;
    }
    State = PlayerState::Gliding;
}

// [SECTION] ground and falls

void kx_FirstPersonController::GroundDetection() {
    // Take-off and landing are found by comparing this with the previous frame's value, so
    // m_PreviouslyGrounded may be updated only at the very end, after every test that reads it.
    const bool grounded = isGrounded();
    if (!m_PreviouslyGrounded && grounded) OnLand();
    if (m_PreviouslyGrounded && !grounded && !isFalling) {
        PostGroundVerticalPos = transform().position().y;
        // A peak kept from an earlier jump must not count for this fall.
        HigherPointOnJump = PostGroundVerticalPos;
        isFalling = true;
        fallingTime = now();
    }
    if (isFalling) FallingCalculation();
    // Walking off an edge drops the stick-to-ground speed, so the fall begins from zero. A jump is
    // left out because it needs its upward speed.
    if (!grounded && !m_Jumping && m_PreviouslyGrounded) m_MoveDir.y = 0.0f;
    // Looks for headroom every tenth frame only. Setting Idle here, before OnUpdate compares
    // states, starts the rise of the capsule in the same frame.
    if (forcedCrouch && engine::Time::frameCount() % 10 == 0 && !IsHeadHampered()) {
        forcedCrouch = false;
        State = PlayerState::Idle;
    }
    m_PreviouslyGrounded = grounded;
}

void kx_FirstPersonController::FallingCalculation() {
    const float y = transform().position().y;
    if (JumpDirection == 0 && y != PostGroundVerticalPos)
        JumpDirection = y > PostGroundVerticalPos ? 1 : -1;
    if (JumpDirection == 1) {
        if (y >= PostGroundVerticalPos)
            PostGroundVerticalPos = y;
        else
            HigherPointOnJump = PostGroundVerticalPos;
    }
}

void kx_FirstPersonController::OnLand() {
    m_JumpBob.DoBobCycle();
    isFalling = false;
    // The first landing plays only the sound, because haslanding is set below; this keeps the drop
    // at spawn from hurting. The fall has to be worked out before JumpDirection is reset.
    if (FallDamage && hasTouchGround && haslanding)
        CalculateFall();
    else
        PlayLandingSound(1.0f);
    haslanding = true;
    JumpDirection = 0;
    m_MoveDir.y = 0.0f;
    m_Jumping = false;
    // A crouched player stays crouched on landing, while jumping, dropping and gliding all end in
    // Idle.
    if (State != PlayerState::Crouching) State = PlayerState::Idle;
    kx_EventHandler::DispatchPlayerLandEvent();
}

void kx_FirstPersonController::CalculateFall() {
    // Good for one landing, which also goes without the landing sound.
    if (JumpInmune) {
        JumpInmune = false;
        return;
    }
    // Less than this long in the air is a step or a small hop: no damage and no sound.
    if (now() - fallingTime <= kFallEvaluationDelay) return;
    const float y = transform().position().y;
    // After stepping off an edge PostGroundVerticalPos is still the height of that edge; after a
    // jump the fall is measured from the peak instead.
    const float h =
        JumpDirection == -1 ? std::fabs(PostGroundVerticalPos - y) : HigherPointOnJump - y;
    // Damage is the fall as a percentage of DeathFallDistance: with that at 15, falling 7.5 costs
    // 50 and falling 15 costs 100. Falls up to SafeFallDistance cost nothing.
    if (h > SafeFallDistance) {
        kx_PlayerReferences* refs = playerReferences.get();
        if (kx_PlayerHealthManager* health = refs ? refs->playerHealthManager.get() : nullptr)
            health->GetFallDamage(static_cast<int>(std::floor(h / DeathFallDistance * 100.0f)));
    }
    PlayLandingSound(engine::Mathf::Clamp(h / DeathFallDistance, 0.05f, 1.0f));
    fallingTime = now();
}

// [SECTION] ladders and pads

void kx_FirstPersonController::OnTriggerEnter(physics::Collider& other) {
    if (!isLocal()) return;
    // The ladder component sits on the parent of its two trigger colliders, and the collider's
    // name tells which end was touched.
    engine::Transform* parent = other.transform().parent();
    kx_Ladder* ladder = parent ? parent->gameObject().GetComponent<kx_Ladder>() : nullptr;
    if (!ladder || !ladder->CanUse()) return;
    OnLadderTrigger(*ladder, other.name());
}

// Touching either end flips climbing. The bottom gets the player on, or off when coming down; the
// top gets the player on to descend, or off by moving to the ladder's top point. Other triggers
// under the ladder are ignored.
void kx_FirstPersonController::OnLadderTrigger(kx_Ladder& ladder, const std::string& trigger) {
    const bool bottom = trigger == kx_Ladder::BottomColName;
    const bool top = trigger == kx_Ladder::TopColName;
    if (!bottom && !top) return;
    m_Ladder = &ladder;
    engine::Transform* triggerTransform = nullptr;
    if (physics::Collider* c = bottom ? ladder.BottomCollider.get() : ladder.TopCollider.get())
        triggerTransform = &c->transform();
    // OnUpdate passes this point to the mouse look while the player climbs.
    ladder.InsertionPoint = triggerTransform;
    if (bottom) {
        if (!isClimbing) {
            JumpInmune = true;
            ladder.ToBottom();
        }
    } else if (!isClimbing) {
        ladder.ToMiddle();
    } else {
        ladder.SetToTop();
        if (!MoveToStarted) StartCoroutine(MoveTo(ladderPoint(ladder), true));
    }
    ToggleClimbing();
}

void kx_FirstPersonController::ToggleClimbing() {
    isClimbing = !isClimbing;
    State = isClimbing ? PlayerState::Climbing : PlayerState::Idle;
    if (engine::GameObject* control = JumpLadderUI.get()) control->SetActive(isClimbing);
}

void kx_FirstPersonController::OnClimbing() {
    kx_Ladder& ladder = *m_Ladder.get();
    // The ladder still has a point the player must be brought to; climbing input waits until
    // MoveTo gets there and clears the flag.
    if (ladder.HasPending) {
        if (!MoveToStarted) StartCoroutine(MoveTo(ladderPoint(ladder), false));
        return;
    }
    // Only forward and back input count on a ladder; sideways input does nothing.
    desiredMove = (ladder.transform().rotation() * vectorForward) * m_Input.y;
    m_MoveDir = desiredMove * climbSpeed;
    if (kx_GameInput::Jump(GameInputType::Down)) {
        ToggleClimbing();
        ladder.JumpOut();
        // Away from the ladder, whichever way it faces (the climber faces it).
        Vector3 away = -ladder.transform().forward();
        away.y = 0.0f;
        // This push lasts a single step, 30 * 0.02 = 0.6 units at a 0.02 s step, because Move then
        // sets x and z from input again. In the air the upward speed carries on and is worn down
        // by gravity.
        away = away.normalized() * kLadderJumpPush;
        m_MoveDir.x = away.x;
        m_MoveDir.z = away.z;
        m_MoveDir.y = jumpSpeed;
        lastJumpTime = now();
    }
    m_CollisionFlags = capsule()->Move(m_MoveDir * engine::Time::fixedDeltaTime());
}

Vector3 kx_FirstPersonController::ladderPoint(const kx_Ladder& ladder) const {
    // A ladder's points are where the climber's feet go; the body stands above them.
    physics::CharacterController* cc = capsule();
    // Height and centre together give the same lift in both postures: with a skin of 0.08,
    // standing is 1.0 + 0.08 - 0 = 1.08 and crouched is 0.7 + 0.08 + 0.3 = 1.08.
    const float up = cc ? cc->height() * 0.5f + cc->skinWidth() - cc->center().y : 1.0f;
    return ladder.GetCurrent() + Vector3::up() * up;
}

// Slides the player to the target in 0.4 seconds, writing the position directly; a 0.1 s frame
// covers a quarter of the way. MoveToStarted suspends the physics step meanwhile, so it has to be
// cleared at the end or the player could not move again.
engine::Routine kx_FirstPersonController::MoveTo(Vector3 target, bool down) {
    MoveToStarted = true;
    const Vector3 from = transform().position();
    float t = 0.0f;
    while (t < 1.0f) {
        t = std::min(1.0f, t + engine::Time::deltaTime() / kLadderMoveSeconds);
        transform().setPosition(Vector3::Lerp(from, target, t));
        if (t >= 1.0f) break;
        co_await engine::NextFrame{};
    }
    // Set when leaving at the top, where listeners are told of a landing once the player has
    // arrived.
    if (down) kx_EventHandler::DispatchPlayerLandEvent();
    if (kx_Ladder* ladder = m_Ladder.get()) ladder->HasPending = false;
    MoveToStarted = false;
}

// [SECTION] crouch and slide

bool kx_FirstPersonController::IsHeadHampered() const {
    physics::CharacterController* cc = capsule();
    if (!cc) return false;
    const float height = cc->height();
    const Vector3 top = transform().position() + cc->center() + Vector3::up() * (height * 0.5f);
    // The room still missing above the capsule: crouched at 1.4 that is 0.65, standing at 2.0 only
    // 0.05. A result within the skin leaves no ray to cast.
    const float length = kHeadClearance - height;
    if (length <= kSelfSkin) return false;
    return physics::Physics::Raycast(
        top + Vector3::up() * kSelfSkin, Vector3::up(), length - kSelfSkin,
        physics::LayerMask::all().without(physics::kIgnoreRaycastLayer),
        physics::QueryTriggerInteraction::Ignore);
}

void kx_FirstPersonController::showPosture(bool crouched) {
    if (engine::ui::Image* icon = PostureIconUI.get())
        icon->sprite = crouched ? CrouchIcon : StandIcon;
}

void kx_FirstPersonController::CrouchChange() {
    if (!Crounching) {
        if (IsHeadHampered()) {
            // State stays Crouching, so the capsule remains low; GroundDetection lets the player
            // stand up once there is room.
            forcedCrouch = true;
            return;
        }
        State = PlayerState::Idle;
        showPosture(false);
    } else {
        State = PlayerState::Crouching;
        showPosture(true);
        // Entering a crouch faster than walking speed turns it into a slide; DoSlide may refuse,
        // and the plain crouch set above then stands.
        if (VelocityMagnitude > WalkSpeed) DoSlide();
    }
    if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->OnCrouch(Crounching);
}

void kx_FirstPersonController::DoSlide() {
    // The wait counts from the end of the last slide: with slideTime 0.5 the next one is possible
    // 0.6 seconds later.
    if (now() - lastSlideTime < slideTime * 1.2f || m_Jumping) return;
    physics::CharacterController* cc = capsule();
    const float radius = cc ? cc->radius() : 0.5f;
    const Vector3 forward = transform().forward();
    const Vector3 start =
        transform().position() - feetPositionOffset + forward * (radius + kSelfSkin);
    // Something solid within one unit ahead prevents the slide. The line starts just outside the
    // capsule so that it does not hit the player.
    if (physics::Physics::Linecast(start, start + forward * kSlideBlockDistance,
                                   physics::LayerMask::defaultRaycast(),
                                   physics::QueryTriggerInteraction::Ignore))
        return;
    State = PlayerState::Sliding;
    slideForce = slideSpeed;
    setSpeed(slideSpeed);
    if (kx_PlayerReferences* refs = playerReferences.get())
        if (IPlayerGunManager* guns = refs->GunManager())
            if (engine::Animator* head = guns->HeadAnimator()) head->Play("slide-start", 0, 0.0f);
    if (slideSound && m_AudioSource) m_AudioSource->PlayOneShot(slideSound, 0.7f);
    // For the slide the mouse look is switched to turning the camera only; endSlide brings the
    // body back in line with it, so the two calls belong together.
    mouseLook.UseOnlyCameraRotation();
    Invoke(
        "endSlide", [this] { endSlide(); }, slideTime);
}

void kx_FirstPersonController::endSlide() {
    State = (Crounching && !world().isTouch()) ? PlayerState::Crouching : PlayerState::Idle;
    Crounching = false;
    // Starts the wait that DoSlide checks.
    lastSlideTime = now();
    mouseLook.PortBodyOrientationToCamera();
    showPosture(false);
}

void kx_FirstPersonController::OnStateChanged(PlayerState from, PlayerState to) {
    auto involved = [](PlayerState s) {
        return s == PlayerState::Crouching || s == PlayerState::Sliding;
    };
    if (!involved(from) && !involved(to)) return;
    // Two transitions at once would both write the capsule's height and the camera's position, so
    // the running one is stopped first.
    if (crouchRoutine_) StopCoroutine(crouchRoutine_);
    crouchRoutine_ = StartCoroutine(CrouchTransition());
}

// Eases capsule and camera to the low or the standing posture, chosen once at the start. It sets
// out from the current values, so one that replaces an interrupted transition at height 1.7 goes
// on from 1.7 without a jump.
engine::Routine kx_FirstPersonController::CrouchTransition() {
    physics::CharacterController* cc = capsule();
    engine::Transform* cam = CameraRoot.get();
    const bool low = Crounching || State == PlayerState::Sliding;
    const float targetHeight = low ? kCrouchHeight : kStandHeight;
    const Vector3 targetCenter = low ? kCrouchCenter : Vector3{};
    Vector3 targetCamera = defaultCameraRPosition;
    if (low && cam)
        targetCamera = {cam->localPosition().x, kCrouchCameraHeight, cam->localPosition().z};
    const float fromHeight = cc ? cc->height() : targetHeight;
    const Vector3 fromCenter = cc ? cc->center() : targetCenter;
    const Vector3 fromCamera = cam ? cam->localPosition() : targetCamera;
    float d = 0.0f;
    while (d < 1.0f) {
        // crouchTransitionSpeed acts as a duration in seconds: at 0.25 a 0.05 s frame advances d
        // by 0.2. The lower bound avoids dividing by zero.
        d = std::min(1.0f, d + engine::Time::deltaTime() / std::max(crouchTransitionSpeed, 1e-3f));
        if (cc) {
            cc->setHeight(engine::Mathf::Lerp(fromHeight, targetHeight, d));
            cc->setCenter(Vector3::Lerp(fromCenter, targetCenter, d));
        }
        if (cam) cam->setLocalPosition(Vector3::Lerp(fromCamera, targetCamera, d));
        if (d >= 1.0f) break;
        co_await engine::NextFrame{};
    }
    crouchRoutine_ = {};
}

// [SECTION] small operations

void kx_FirstPersonController::PlayFootStepAudio(bool) {
    kx_Footstep* steps = footstep.get();
    if (!steps || State == PlayerState::Sliding) return;
    // Tested before the ground check, since a climber is usually off the ground and would
    // otherwise make no sound.
    if (isClimbing) {
        steps->PlayStep("Generic");
        return;
    }
    if (isGrounded()) steps->PlayStep(steps->DetectSurface());
}

void kx_FirstPersonController::PlayJumpSound() {
    if (jumpSound && m_AudioSource) m_AudioSource->PlayOneShot(jumpSound, 1.0f);
}

void kx_FirstPersonController::PlayLandingSound(float volume) {
    if (landSound && m_AudioSource) m_AudioSource->PlayOneShot(landSound, volume);
}

void kx_FirstPersonController::OnRoundEnd() { Finish = true; }

void kx_FirstPersonController::OnChangeWeapon(int id) {
    kx_GameData* data = kx_GameData::Instance();
    const bool known = data && id >= 0 && id < static_cast<int>(data->AllWeapons.size());
    // An unknown weapon weighs nothing. The new weight shows in the speed from the next setSpeed
    // call on.
    WeaponWeight = known ? data->AllWeapons[static_cast<std::size_t>(id)].Weight : 0.0f;
}

void kx_FirstPersonController::OnMatchStart() { isControlable_ = true; }

void kx_FirstPersonController::OnGameSettingsChanged() { mouseLook.FetchSettings(); }

void kx_FirstPersonController::OnAimChange(bool aiming) { mouseLook.OnAimChange(aiming); }
