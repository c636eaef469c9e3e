// Reading the bots' settings profiles from authored data.
#include "bots/kx_ai_settings.h"

#include "core/asset_reader.h"

// Reads a bot's two profiles and checks them for use by the brain. Each readFrom copies the named
// fields into the struct first and only then tests the values, reporting a bad one under the
// reader's path plus the field's name.
void Korvo::Runtime::AI::kx_AIBehaviorSettings::readFrom(const AssetReader& r) {
    r.field("agentBehave", agentBehave);
    r.field("weaponAccuracy", weaponAccuracy);
    r.field("GetRandomTargetOnStart", GetRandomTargetOnStart);
    r.field("forceFollowAtHalfHealth", forceFollowAtHalfHealth);
    r.field("checkEnemysWhenHaveATarget", checkEnemysWhenHaveATarget);
    r.field("targetOutRangeBehave", targetOutRangeBehave);
    r.field("maxCoverTime", maxCoverTime);
    r.field("randomCoverProbability", randomCoverProbability);
    // Zero is accepted; only a value below it is reported.
    if (maxCoverTime < 0) r.fail(r.path() + "/maxCoverTime", "must not be negative");
    if (randomCoverProbability < 0 || randomCoverProbability > 1)
        r.fail(r.path() + "/randomCoverProbability", "must be between 0 and 1");
}

void kx_AISoldierSettings::readFrom(const AssetReader& r) {
    r.field("walkSpeed", walkSpeed);
    r.field("runSpeed", runSpeed);
    r.field("crounchSpeed", crounchSpeed);
    r.field("rotationSmoothing", rotationSmoothing);
    r.field("closeRange", closeRange);
    r.field("mediumRange", mediumRange);
    r.field("farRange", farRange);
    r.field("limitRange", limitRange);
    // The pairs copy the values, so this loop has to stay after the reads. rotationSmoothing is
    // not among them and may hold any number.
    for (const auto& [name, v] : {std::pair{"walkSpeed", walkSpeed},
                                  {"runSpeed", runSpeed},
                                  {"crounchSpeed", crounchSpeed},
                                  {"closeRange", closeRange},
                                  {"mediumRange", mediumRange},
                                  {"farRange", farRange},
                                  {"limitRange", limitRange}})
        if (v <= 0) r.fail(r.path() + "/" + name, "must be above 0");
    // Equal ranges fail too. The defaults pass as 10 < 25 < 50; farRange stays out because its
    // default of 20 lies below mediumRange.
    if (!(closeRange < mediumRange && mediumRange < limitRange))
        r.fail(r.path(), "the ranges must grow: closeRange < mediumRange < limitRange");
}
