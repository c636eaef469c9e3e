// Public-key exchange.
#include "account/kx_veyra_security.h"

#include "account/kx_data_base.h"
#include "platform/engine/log.h"

// Posts a keygen form carrying the session id and keeps the whole text of the answer as
// RSAPublicKey in kx_DataBase before the callback runs, so the callback can already rely on the
// stored key. After an error the stored key stays as it was.
void kx_VeyraSecurity::RequestRSAPublicKey(std::function<void(const std::string&)> callback) {
    http::Form form = CreateForm(FormHashParm::None, false);
    form.AddField("keygen", 1);
    form.AddField("session_id", std::to_string(kx_DataBaseUtils::GetZeltSessionID()));
    WebRequest().POST(GetURL(URLType::Security), form, [callback](VeyraResult& r) {
        if (r.isError()) {
            r.PrintError();
            if (callback) callback({});  // no key: the caller does without encryption
            return;
        }
        if (kx_VeyraDataBase::Instance().FullLogs) engine::Log::Info(r.Text);
        if (kx_DataBase* db = kx_DataBase::Instance()) db->RSAPublicKey = r.Text;
        if (callback) callback(r.Text);
    });
}
