// An ordered list of account fields to update in one request; keys and values are cleaned
// of the answer separators before they are sent.
#pragma once

#include <string>
#include <vector>

#include "platform/http/form.h"

class VeyraUpdateFields {
  public:
    struct Data {
        std::string Key;
        std::string Value;
    };

    void AddField(const std::string& key, const std::string& value);
    void AddField(const std::string& key, int value) { AddField(key, std::to_string(value)); }
    void AddToWebForm(http::Form& form) const;
    const std::vector<Data>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

  private:
    std::vector<Data> fields_;
};

struct CoinPurchaseData {
    std::string productID;
    int coins = 0;
    std::string receipt;
    std::string ToJson() const;
};
