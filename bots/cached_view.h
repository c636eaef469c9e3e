// The network view of a bot's behaviour, found once: behaviours that ask for it every frame
// (whether this client owns the bot, its calls) skip the search through the object's parts.
#pragma once

#include "core/kx_nexo_helper.h"
#include "platform/engine/handle.h"
#include "platform/net/views/network_view.h"

namespace bots {

class CachedView {
  public:
    net::NetworkView* get(const kx_NexoHelper& owner) const {
        if (!view_) view_ = owner.nexoView();
        return view_.get();
    }

  private:
    mutable engine::Handle<net::NetworkView> view_;
};

}  // namespace bots
