// The base of every account feature: its request sender, forms and settings shortcuts.
#pragma once

#include <memory>
#include <string>

#include "account/kx_data_base_utils.h"
#include "account/kx_veyra_data_base.h"
#include "account/kx_veyra_web_request.h"
#include "account/veyra_update_fields.h"
#include "platform/engine/behaviour.h"

// Gives account behaviours one route to the backend: forms come from kx_DataBaseUtils, script
// addresses from the current kx_VeyraDataBase settings, and requests go through a sender each
// object keeps for itself. Settings are looked up on every call, never cached here.
class kx_DataBase;

class kx_VeyraBase : public engine::Behaviour {
  public:
    http::Form CreateForm(bool addBasicHash, bool addSID) {
        return CreateForm(addBasicHash ? FormHashParm::ID : FormHashParm::None, addSID);
    }
    http::Form CreateForm(FormHashParm formHashParm, bool addSID) {
        return kx_DataBaseUtils::CreateWWWForm(formHashParm, addSID);
    }
    std::string MD5Hash(const std::string& text) const { return kx_DataBaseUtils::Md5Sum(text); }
    // The sender is built on first use and owned by this object, so the returned reference must
    // not outlive it. Later calls return the same sender.
    kx_VeyraWebRequest& WebRequest() {
        if (!webRequest_) webRequest_ = std::make_unique<kx_VeyraWebRequest>(*this);
        return *webRequest_;
    }
    std::string GetURL(URLType type) { return VeyraSettings().GetUrl(type); }
    kx_VeyraDataBase& VeyraSettings() const { return kx_VeyraDataBase::Instance(); }
    kx_DataBase* DataBase() const;
    kx_VeyraWebRequest::HeaderContainer CreateHeaderContainer() const { return {}; }
    VeyraUpdateFields NewUpdateFields() const { return {}; }

  private:
    std::unique_ptr<kx_VeyraWebRequest> webRequest_;
};
