// A form to post: ordered fields, encoded as application/x-www-form-urlencoded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class Form {
  public:
    void AddField(std::string key, std::string value) {
        fields_.emplace_back(std::move(key), std::move(value));
    }
    void AddField(std::string key, int value) { AddField(std::move(key), std::to_string(value)); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    // The last value of a field (a field added twice is read by its last value).
    const std::string* find(std::string_view key) const;
    bool empty() const { return fields_.empty(); }
    std::string encode() const;

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

std::string urlEncode(std::string_view text);
std::string urlDecode(std::string_view text);

}  // namespace http
