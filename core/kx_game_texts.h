// The game's fixed user-facing texts. Placeholders ({0}, {1}) are filled with the game's
// composite formatting; rich-text tags stay in the strings as the game shows them.
#pragma once

#include <array>
#include <string_view>

// Holds the wording as compile-time constants with no state, so it can be read at any point,
// static initialisation included. Each view points at a string literal that lives for the whole
// program, so copying a view is cheap and the copy never dangles. Entries without a placeholder
// are complete as they stand, while the others are templates whose argument count and order are an
// agreement with the caller that the type, a plain string_view, does not check. The two arrays
// carry meaning in their element order as well, so entries there cannot be moved freely.
struct kx_GameTexts {
    static constexpr std::string_view Players = "Players";
    static constexpr std::string_view TDM = "Team Death Match";
    static constexpr std::string_view FFA = "Free For All";
    static constexpr std::string_view CTF = "Capture The Flag";
    static constexpr std::string_view SND = "Search And Destroy";
    static constexpr std::string_view CP = "Cover Point";
    static constexpr std::string_view GR = "Gun Race";
    static constexpr std::string_view LSM = "Last Man Standing";
    static constexpr std::string_view ELIM = "Elimination";
    static constexpr std::string_view PickUpMedicalKit = "Pick up medical kit";
    static constexpr std::string_view PickUpAmmoKit = "Pick up Ammo";
    // The colour tag closes right after the placeholder, so only the inserted text is tinted:
    // "Rifle" gives "Press [E] for pick up Rifle" with just the last word coloured. The key is
    // literal text and does not follow a changed key binding.
    static constexpr std::string_view PickUpWeapon =
        "Press [E] for pick up <color=#70ABFF>{0}</color>";
    static constexpr std::string_view PickUpWeaponEquipped =
        "<color=#70ABFF>{0}</color> is already equipped.";
    static constexpr std::string_view Touch = "Touch";
    static constexpr std::string_view PlayerStart =
        "PLAYER STAR:\n<size=9><color=black>{0}</color></size>";
    static constexpr std::string_view Killed = "Killed";
    static constexpr std::string_view HeadShot = "HeadShot!";
    static constexpr std::string_view JoinedInMatch = "Joined in the match";
    static constexpr std::string_view LeftOfMatch = "Left of match";
    static constexpr std::string_view CommittedSuicide = "Has committed suicide";
    static constexpr std::string_view DeathByFall = "Death by Fall";
    static constexpr std::string_view KilledEnemy = "Killed Enemy";
    static constexpr std::string_view HeatShotBonus = "HeadShot Bonus";
    // The trailing space belongs to the text: appending "Team1" directly gives "Join in Team1",
    // and trimming it would run the words together.
    static constexpr std::string_view JoinIn = "Join in ";
    // Takes three arguments in this order: "Ann", 3 and 10 put "Ann | 3/10" on the second line.
    static constexpr std::string_view GRPlayerWinning =
        "PLAYER WINNING:\n<size=10><color=black>{0} | {1}/{2}</color></size>";
    static constexpr std::string_view NoLimit = "No Limit";
    static constexpr std::string_view Spectating = "Spectating";
    static constexpr std::string_view KillingInAction = "KILLED IN ACTION";
    // The size tag ends before the "s" but the colour tag ends after it, so 5 shows a large red 5
    // followed by a red "s" in the surrounding size.
    static constexpr std::string_view KillZoneMessage =
        "Return to the battlefield in\n<color=red><size=25>{0}</size>s</color>";
    static constexpr std::string_view ServerMesagge = "[Server]";
    // Repeats the "[Server]" prefix as its own literal, so a change to ServerMesagge has to be
    // made here too. The two key names are fixed text as well.
    static constexpr std::string_view OpenChatStart =
        "[Server]: Press 'T' or 'Y' for open chat box";
    static constexpr std::string_view NoOneWonName = "No One";
    static constexpr std::string_view AFKWarning = "You are AFK, you will be kicked in: {0}";
    static constexpr std::string_view FinalOneMatch = "Return to Lobby in";
    static constexpr std::string_view FinalRounds = "Next Round in";
    static constexpr std::string_view FinalWinner = "Won this round!";
    static constexpr std::string_view NoRoomsCreated =
        "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.";
    static constexpr std::string_view Spectators = "<b>{0}</b> SPECTATORS";
    // Argument order matters, since both are plain numbers and a swap would still format: 2 and 4
    // read "2 OF 4", in bold.
    static constexpr std::string_view WaitingPlayers = "WAITING FOR PLAYERS <b>{0} OF {1}</b>";
    static constexpr std::string_view RespawnIn = "RESPAWN IN: {0}";
    static constexpr std::string_view LoadingLocalContent = "LOADING LOCAL GAME CONTENT...";
    static constexpr std::string_view ConnectingToGameServer = "CONNECTING TO THE SERVER...";
    // Only the heading is enlarged and bold; the cause goes at the end of the third line, outside
    // both tags, and so keeps the surrounding style.
    static constexpr std::string_view DisconnectCause =
        "<size=25><b>OPPS!</b></size>\nCOULD NOT CONNECT TO THE SERVER.\nCAUSE: {0}";
    static constexpr std::string_view StartingOfflineRoom = "STARTING OFFLINE ROOM...";
    static constexpr std::string_view StartingMatch = "STARTING MATCH...";
    static constexpr std::string_view QuitGameConfirmation =
        "<b>Quit game?</b>\n\nAre you sure you want to quit the game?";
    static constexpr std::string_view CaptureTheFlag = "Has capture Flag";
    static constexpr std::string_view ObtainedFlag = "Obtained at the {0} flag";
    static constexpr std::string_view CoverPointTime = "TAKING POINT IN: <b>{0}</b>";
    static constexpr std::string_view FireTypeAuto = "AUTO";
    static constexpr std::string_view FireTypeSemi = "SEMI";
    static constexpr std::string_view FireTypeSingle = "SINGLE";
    // Position is the only link between a label and its choice: index 0 is "Disable" and index 2
    // is "Force Enable". The size is part of the type, so a fourth label fails to compile until
    // the 3 is raised, while a missing one would leave an empty view at the end.
    static constexpr std::array<std::string_view, 3> AntiStropicOptions = {"Disable", "Enable",
                                                                           "Force Enable"};
    static constexpr std::string_view RoomsCreated = "<b>ROOMS CREATED:</b> {0}";
    static constexpr std::string_view PlayersOnline = "<b>PLAYERS ONLINE:</b> {0}";
    static constexpr std::string_view PlayersPlaying = "<b>PLAYERS PLAYING:</b> {0}";
    static constexpr std::string_view PlayersInLobby = "<b>PLAYERS IN LOBBY:</b> {0}";
    static constexpr std::string_view KickConfirmation = "{0} HAS BEEN KICKED!";
    static constexpr std::string_view KickFailed = "{0} HAS NOT BEEN KICKED!";
    static constexpr std::string_view VoteBy = "VOTE BY: {0}";
    // The single quotes are ordinary characters around the placeholder, so "Ann" gives KICK 'Ann'?
    static constexpr std::string_view KickQuestion = "KICK '{0}'?";
    static constexpr std::string_view YouVote = "YOU VOTE {0}";
    static constexpr std::string_view Kills = "Kills";
    static constexpr std::string_view Deaths = "Deaths";
    static constexpr std::string_view Score = "Score";
    static constexpr std::string_view TimePlayed = "Time Played";
    // The plus sign is part of the text, so the argument is the bare amount: 100 gives "Win Match:
    // +100".
    static constexpr std::string_view WinMatch = "Win Match: +{0}";
    static constexpr std::string_view TotalScore = "Total Score";

    // Bot names, in the order bots take them.
    static constexpr std::array<std::string_view, 87> RandomNames = {
        "John",      "William",  "Michael", "Jason",    "Aaron",    "Angie",     "Benjamin",
        "David",     "James",    "Robert",  "Thomas",   "Daniel",   "Matthew",   "Anthony",
        "Mark",      "Steven",   "Paul",    "Andrew",   "Joshua",   "Kevin",     "Brian",
        "George",    "Edward",   "Ronald",  "Timothy",  "Jeffrey",  "Ryan",      "Jacob",
        "Gary",      "Nicholas", "Eric",    "Jonathan", "Stephen",  "Larry",     "Justin",
        "Scott",     "Brandon",  "Frank",   "Gregory",  "Raymond",  "Samuel",    "Patrick",
        "Alexander", "Jack",     "Dennis",  "Jerry",    "Tyler",    "Henry",     "Adam",
        "Nathan",    "Peter",    "Zachary", "Kyle",     "Walter",   "Harold",    "Jeremy",
        "Ethan",     "Carl",     "Keith",   "Roger",    "Gerald",   "Christian", "Terry",
        "Sean",      "Arthur",   "Austin",  "Noah",     "Lawrence", "Jesse",     "Joe",
        "Bryan",     "Billy",    "Jordan",  "Albert",   "Dylan",    "Bruce",     "Willie",
        "Gabriel",   "Alan",     "Juan",    "Logan",    "Wayne",    "Ralph",     "Roy",
        "Calvin",    "Ron",      "Bill"};
};
