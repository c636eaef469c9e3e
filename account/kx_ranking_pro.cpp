// The ranking window.
#include "account/kx_ranking_pro.h"

#include "account/veyra_answers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

// Fetches the top entries and rebuilds the window's rows from the answer. Open, Refresh and the
// optional fetch at start lead to fetch, whose handler passes the body to Apply. Requesting keeps
// Open and Refresh from sending a second request while one is under way.
void kx_RankingPro::Start() {
    if (FetchOnStart) fetch();
}

void kx_RankingPro::Open() {
    VeyraUI::SetActive(Content, true);
    if (!Requesting) fetch();
}

void kx_RankingPro::Refresh() {
    if (Requesting) return;
    clearRows();
    fetch();
}

void kx_RankingPro::clearRows() {
    for (auto& row : currentList)
        if (auto* r = row.get()) engine::Destroy(r->gameObject());
    currentList.clear();
}

void kx_RankingPro::fetch() {
    Requesting = true;
    http::Form form;
    form.AddField("top", Top);
    WebRequest().POST(GetURL(URLType::Ranking), form, [this](VeyraResult& r) {
        // Reset before the error check, so that a failed request can be tried again.
        Requesting = false;
        if (r.isError()) {
            engine::Log::Error(r.error);
            return;
        }
        Apply(r.RawText);
    });
}

void kx_RankingPro::Apply(std::string_view body) {
    // Only the comparison uses the trimmed text; the parser gets the whole body.
    std::string_view trimmedBody = body;
    while (!trimmedBody.empty() &&
           (trimmedBody.back() == '\n' || trimmedBody.back() == ' ' || trimmedBody.back() == '\r'))
        trimmedBody.remove_suffix(1);
    // "009" alone means nobody is ranked; a score such as 1009 is a ranking.
    if (trimmedBody == "009") {
        engine::Log::Info("Any user register yet.");
        return;
    }
    if (!VeyraAnswers::IsUtf8(body)) {
        engine::Log::Warning("The ranking answer is not UTF-8 text.");
        return;
    }
    std::vector<std::string> skipped;
    VeyraAnswers::Ranking(body, entries_, &skipped);
    for (const auto& s : skipped) engine::Log::Warning(s);
    // Old rows go only once the answer has passed the checks above, so a refused one leaves them
    // standing.
    clearRows();
    engine::GameObject* panel = RankingPanel.get();
    currentList.reserve(entries_.size());
    int rank = 0;
    for (const LoginUserInfo& entry : entries_) {
        engine::GameObject* row =
            engine::Instantiate(RankingUIPrefab, {}, {}, panel ? &panel->transform() : nullptr);
        auto* ui = row ? row->GetComponent<Korvo::Veyra::kx_RankingUIPro>() : nullptr;
        if (!ui) {
            engine::Log::Error("The ranking row prefab '" + RankingUIPrefab +
                               "' has no kx_RankingUIPro.");
            return;
        }
        // Ranks start at 1 and follow the order of the parsed entries.
        ui->SetInfo(entry, ++rank);
        currentList.emplace_back(ui);
    }
}
