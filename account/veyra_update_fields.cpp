// Update lists and the coin-purchase record.
#include "account/veyra_update_fields.h"

#include <nlohmann/json.hpp>

#include "account/kx_data_base_utils.h"
#include "platform/engine/log.h"

// Collects account fields and sends them as two parallel form values, where the nth key belongs to
// the nth value. AddField logs and drops an empty key or one already listed, comparing keys after
// cleaning, so the first value stays. AddToWebForm adds nothing for an empty list.
void VeyraUpdateFields::AddField(const std::string& key, const std::string& value) {
    if (key.empty()) {
        engine::Log::Error("The 'key' value can't be null.");
        return;
    }
    std::string clean = kx_DataBaseUtils::SanitazeString(key);
    for (const auto& d : fields_)
        if (d.Key == clean) {
            engine::Log::Error("A key '" + key + "' already exist in this list.");
            return;
        }
    fields_.push_back({clean, kx_DataBaseUtils::SanitazeString(value)});
}

void VeyraUpdateFields::AddToWebForm(http::Form& form) const {
    if (fields_.empty()) return;
    std::string keys, values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Separators go between entries: a = 1 and b = 2 give "a|b" and "1|2".
        if (i) {
            keys += '|';
            values += '|';
        }
        keys += fields_[i].Key;
        values += fields_[i].Value;
    }
    kx_DataBaseUtils::AddSecureField(form, "key", keys);
    kx_DataBaseUtils::AddSecureField(form, "values", values);
}

std::string CoinPurchaseData::ToJson() const {
    return nlohmann::json{{"productID", productID}, {"coins", coins}, {"receipt", receipt}}.dump();
}
