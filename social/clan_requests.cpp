// Clan operation forms.
#include "social/clan_requests.h"

#include "account/kx_data_base.h"

namespace Korvo::Addon::Clan {

// Builds the form with the operation code and user token first, then the caller's fields in their
// order. The "hash" field is sent even without an account data object, and the Authorization
// header is added only when a session is passed.
void PostClan(kx_VeyraBase& from, int code, const ClanFields& fields,
              std::function<void(VeyraResult&)> answer, const std::string& session) {
    http::Form form;
    form.AddField("type", code);
    const kx_DataBase* db = kx_DataBase::Instance();
    form.AddField("hash", db ? db->GetUserToken() : std::string());
    for (const auto& [key, value] : fields) form.AddField(key, value);
    kx_VeyraWebRequest::HeaderContainer headers;
    if (!session.empty()) headers["Authorization"] = "Bearer " + session;
    from.WebRequest().POST(from.GetURL(URLType::Clans), form, std::move(answer),
                           std::move(headers));
}

}  // namespace Korvo::Addon::Clan
