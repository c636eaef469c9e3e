// The local player's body: movement, jump, crouch, slide, run, drop and glide input, the
// body state others are told, one capsule move per physics step, falls and their damage,
// ladders and jump pads, and the look through MouseLook. Inert on remote copies.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_types.h"
#include "player/i_player_touch_input.h"
#include "player/interface_ref.h"
#include "player/lerp_controlled_bob.h"
#include "player/mouse_look.h"

namespace engine::ui {
class Image;
}
namespace Korvo::Runtime::Level {
class kx_Ladder;
}
class kx_Footstep;
class kx_PlayerReferences;

class kx_FirstPersonController : public kx_Behaviour {
  public:
    // [SECTION] settings (authored on the player template)
    PlayerState State = PlayerState::Idle;
    float WalkSpeed = 4.5f;
    float runSpeed = 8.0f;
    float crouchSpeed = 2.0f;
    float slideSpeed = 10.0f;
    float climbSpeed = 1.0f;
    float jumpSpeed = 7.0f;
    float slopeFriction = 3.0f;
    float crouchTransitionSpeed = 0.25f;
    float slideTime = 0.75f;
    float slideFriction = 10.0f;
    float JumpMinRate = 0.82f;
    float AirControlMultiplier = 0.8f;
    float m_StickToGroundForce = 10.0f;
    float m_GravityMultiplier = 2.0f;
    bool RunFovEffect = true;
    float runFOVAmount = 8.0f;
    bool KeepToCrouch = true;
    bool FallDamage = true;
    float SafeFallDistance = 3.0f;
    float DeathFallDistance = 15.0f;
    float dropControlSpeed = 25.0f;
    engine::Vector2 dropTiltSpeedRange{20.0f, 60.0f};
    Korvo::PlayerController::MouseLook mouseLook;
    engine::Handle<engine::Transform> headRoot;
    engine::Handle<engine::Transform> CameraRoot;
    float headBobMagnitude = 0.9f;
    Korvo::PlayerController::LerpControlledBob m_JumpBob;
    engine::Handle<kx_Footstep> footstep;
    engine::AudioClipRef jumpSound, landSound, slideSound;
    std::string StandIcon = "stand", CrouchIcon = "crouch";
    // HUD pieces this controller drives, bound by the HUD when it is present.
    engine::Handle<engine::ui::Image> PostureIconUI;
    engine::Handle<engine::GameObject> JumpLadderUI;

    // [SECTION] run-time state
    float RunFov = 0.0f;
    physics::CollisionFlags m_CollisionFlags{};
    engine::Vector3 Velocity{};
    float VelocityMagnitude = 0.0f;
    bool hasPlatformJump = false;
    float PlatformJumpForce = 0.0f;
    bool m_Jump = false;
    engine::Vector2 m_Input{};
    engine::Vector3 m_MoveDir{};
    bool m_PreviouslyGrounded = true;
    bool m_Jumping = false;
    bool Crounching = false;
    engine::Handle<engine::AudioSource> m_AudioSource;
    bool Finish = false;
    engine::Vector3 defaultCameraRPosition{};
    bool isClimbing = false;
    engine::Handle<Korvo::Runtime::Level::kx_Ladder> m_Ladder;
    bool MoveToStarted = false;
    float PostGroundVerticalPos = 0.0f;
    bool isFalling = false;
    int JumpDirection = 0;  // 0 not known yet, 1 rising, -1 falling
    float HigherPointOnJump = 0.0f;
    float lastJumpTime = 0.0f;
    float WeaponWeight = 1.0f;
    bool hasTouchGround = false;
    bool JumpInmune = false;
    engine::Vector3 desiredMove{};
    float VerticalInput = 0.0f, HorizontalInput = 0.0f;
    bool lastCrouchState = false;
    float fallingTime = 0.0f;
    bool haslanding = false;
    float capsuleRadious = 0.05f;
    engine::Vector3 feetPositionOffset{0.0f, 0.8f, 0.0f};
    float slideForce = 0.0f;
    float lastSlideTime = -100.0f;
    engine::Handle<kx_PlayerReferences> playerReferences;
    engine::Vector3 vectorForward{0.0f, 0.0f, 1.0f};
    PlayerState lastState = PlayerState::Idle;
    bool forcedCrouch = false;
    engine::Vector3 surfaceNormal{0.0f, 1.0f, 0.0f};

    // [SECTION] operations
    // Setting applies the weapon weight: clamp(requested - WeaponWeight, 2, 12).
    float speed() const { return speed_; }
    void setSpeed(float requested);
    bool isGrounded() const;
    engine::Vector3 MovementDirection() const { return m_MoveDir; }
    bool isControlable() const { return isControlable_; }
    void setControlable(bool v) { isControlable_ = v; }

    void OnUpdate() override;
    void OnFixedUpdate() override;
    void DoJump();
    void DoSlide();
    void DoDrop();
    void DoGliding();
    void PlatformJump(float force);
    void ToggleClimbing();
    void PlayFootStepAudio(bool force = false);
    void PlayJumpSound();
    void PlayLandingSound(float volume);
    // Touch buttons.
    void OnCrouchClicked();
    void OnJump();
    // Event handlers.
    void OnRoundEnd();
    void OnChangeWeapon(int id);
    void OnMatchStart();
    void OnGameSettingsChanged();
    void OnAimChange(bool aiming);
    // A ladder trigger of this name under that ladder was entered.
    void OnLadderTrigger(Korvo::Runtime::Level::kx_Ladder& ladder, const std::string& trigger);
    // The head test: something above the capsule keeps the player from standing.
    bool IsHeadHampered() const;

    // Trigger entries of ladders and pads reach the controller through these.
    void OnTriggerEnter(physics::Collider& other) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void readMovementInput();
    void CrouchChange();
    void GetInput(float& requestedSpeed);
    void Move();
    void OnClimbing();
    void GroundDetection();
    void FallingCalculation();
    void OnLand();
    void CalculateFall();
    void OnStateChanged(PlayerState from, PlayerState to);
    engine::Routine CrouchTransition();
    engine::Routine MoveTo(engine::Vector3 position, bool down);
    engine::Vector3 ladderPoint(const Korvo::Runtime::Level::kx_Ladder& ladder) const;
    void endSlide();
    void showPosture(bool crouched);
    float now() const;
    bool isLocal() const;
    physics::CharacterController* capsule() const;
    // The scene's touch controls, looked for again only while there are none.
    IPlayerTouchInput* touchInput();

    InterfaceRef<IPlayerTouchInput> touch_;
    float speed_ = 4.5f;
    bool isControlable_ = true;
    bool subscribed_ = false;
    engine::RoutineId crouchRoutine_;
    bool wasGroundedThisFrame_ = true;
};
