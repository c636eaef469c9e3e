// Request sending through the world's HTTP client, with the session header added.
#include "account/kx_veyra_web_request.h"

#include "account/kx_data_base.h"
#include "account/veyra_answers.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/http/client.h"

// Sends the owner's forms and GET requests through the HTTP client of its world and turns each
// response into a VeyraResult for the callback. POST asks SafeToSend first; then both senders add
// the session header with withSession and hand over owner_ with the request. Answers and refused
// posts alike end in deliver, which logs and calls back. SafeToSend takes a non-empty field whose
// key contains "pass" as a password, and without one it accepts the address whatever its scheme.
bool kx_VeyraWebRequest::SafeToSend(const std::string& uri, const http::Form& form) {
    if (uri.rfind("https://", 0) == 0) return true;
    bool carriesPassword = false;
    for (const auto& [key, value] : form.fields())
        if (key.find("pass") != std::string::npos && !value.empty()) carriesPassword = true;
    if (!carriesPassword) return true;
    std::string origin, path;
    bool https = false;
    if (!http::splitUrl(uri, origin, path, https)) return false;
    std::string host = origin.substr(origin.find("://") + 3);
    // The IPv6 form has to be tested before the port is cut, since cutting at the first colon
    // would leave only "[" of it.
    if (host.rfind("[::1]", 0) == 0) return true;
    host = host.substr(0, host.find(':'));
    return host == "localhost" || host.rfind("127.", 0) == 0;
}

kx_VeyraWebRequest::HeaderContainer kx_VeyraWebRequest::withSession(HeaderContainer headers) const {
    if (kx_DataBase* db = kx_DataBase::Instance(); db && db->HasUser()) {
        // An empty token adds no header, so a user without a session sends the request as it is.
        // An Authorization header given by the caller is kept.
        std::string token = db->LocalUser.SessionToken();
        if (!token.empty() && !headers.contains("Authorization"))
            headers["Authorization"] = "Bearer " + token;
    }
    return headers;
}

void kx_VeyraWebRequest::POST(const std::string& uri, const http::Form& form, Callback callback,
                              HeaderContainer headers) {
    engine::Behaviour* owner = owner_.get();
    // With the owner gone there is no world to send from and nobody to answer: the request is
    // dropped without a callback.
    if (!owner) return;
    if (!SafeToSend(uri, form)) {
        // Answered at once as a failed request, so the caller leaves its busy state.
        http::Response refused;
        refused.error = "Refusing to send a password over plain HTTP to " + uri +
                        "; use an https:// host path.";
        engine::Log::Error(refused.error);
        deliver(refused, callback);
        return;
    }
    http::Client::Of(owner->world())
        .post(
            uri, form, [this, callback](const http::Response& r) { deliver(r, callback); }, owner_,
            withSession(std::move(headers)));
}

void kx_VeyraWebRequest::GET(const std::string& uri, Callback callback, HeaderContainer headers) {
    engine::Behaviour* owner = owner_.get();
    if (!owner) return;
    http::Client::Of(owner->world())
        .get(
            uri, [this, callback](const http::Response& r) { deliver(r, callback); }, owner_,
            withSession(std::move(headers)));
}

void kx_VeyraWebRequest::deliver(const http::Response& response, const Callback& callback) {
    VeyraResult result(response);
    if (result.decryptionFailed) {
        // The request ends with the error; its callback is not called.
        engine::Log::Error(result.error);
        return;
    }
    // Session tokens and room tickets never reach a log.
    if (kx_VeyraDataBase::Instance().FullLogs)
        engine::Log::Info(VeyraAnswers::Redacted(result.RawTextReadable));
    // The result is a local object passed by reference, so a callback must copy what it wants to
    // keep after it returns.
    if (callback) callback(result);
}
