// The backend figures.
#include "account/kx_data_base_statictics.h"

#include "account/veyra_answers.h"
#include "platform/engine/log.h"

// Posts an admin query when the scene starts and spreads the parsed answer over four text labels.
// The hash is made from the same text as the name field, so the two must change together. An
// error, a status other than Success or unreadable figures each end the handler before any label
// is touched.
void kx_DataBaseStatictics::GetDataBaseStats() {
    http::Form form;
    form.AddField("name", "admin");
    form.AddField("type", 6);
    form.AddField("hash", kx_DataBaseUtils::CreateSecretHash("admin"));
    WebRequest().POST(GetURL(URLType::Admin), form, [this](VeyraResult& r) {
        if (r.isError()) return r.PrintError();
        if (r.resultState != VeyraResult::Status::Success) return r.Print(true);
        std::string why;
        auto figures = VeyraAnswers::DataBaseFigures(r.RawTextReadable, &why);
        if (!figures) return engine::Log::Warning(why);
        VeyraUI::SetText(PlayersCountText, "Players: " + figures->Players);
        VeyraUI::SetText(LastPlayersCountText, "Played today: " + figures->LastPlayers);
        VeyraUI::SetText(BanPlayersCountText, "Banned: " + figures->BannedPlayers);
        VeyraUI::SetText(GamePlayTimeText,
                         "Play time: " + kx_DataBaseUtils::TimeFormat(
                                             static_cast<float>(figures->PlayTimeMinutes)));
    });
}
