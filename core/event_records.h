// Records carried by the event hub: a kill seen by the local player, a weapon pickup and a
// camera-shake preset.
#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"

// One kill seen by the local player, built fresh by the killer's client.
struct KillInfo {
    std::string Killer;      // the killer's nick name
    std::string Killed;      // the victim's name
    std::string KillMethod;  // the weapon or cause name
    bool byHeadShot = false;
};

// What a weapon pickup hands to the weapon manager; filled by the pickup code.
struct GunPickUpData {
    int ID = 0;  // gun id: its index in the weapon table
    engine::Handle<engine::GameObject> ItemObject;
    float Value1 = 0.0f;
    int Clips = 0;
    int Bullets = 0;
};

// A camera-shake preset, authored with the camera effects; the hub only passes it on.
struct ShakerPresent {
    float Duration = 1.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    int octaves = 1;
    float persistance = 0.5f;
    float lacunarity = 2.0f;
    float burstFrequency = 0.0f;
    float burstContrast = 0.0f;
    float fadeInTime = 0.0f;
    bool Loop = false;
    float currentTime = 0.0f;
    float influence = 1.0f;
    bool starting = false;
};
