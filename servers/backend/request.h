// One request as the scripts see it (form fields already decoded and decrypted) and the
// answer they give back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace backend {

// Form fields by name. A field sent twice keeps its last value, as the scripts' usual
// form readers do (the client's forms can carry a second "hash").
class Form {
  public:
    void set(const std::string& key, std::string value) { fields_[key] = std::move(value); }
    bool has(const std::string& key) const { return fields_.count(key) != 0; }
    const std::string& get(const std::string& key) const;
    // The field as a decimal integer; nullopt when missing or not a number.
    std::optional<std::int64_t> integer(const std::string& key) const;

    std::map<std::string, std::string>& fields() { return fields_; }
    const std::map<std::string, std::string>& fields() const { return fields_; }

  private:
    std::map<std::string, std::string> fields_;
};

struct Request {
    std::string script;  // "kx_Login", "kx_DataBase", ...
    std::string method;  // "GET" or "POST"
    Form form;
    std::string remoteAddr;  // the connection's address, never a form field
    std::string bearer;      // the session token of "Authorization: Bearer TOKEN"
};

struct Reply {
    int status = 200;
    std::string body;
    std::string op = "-";  // operation label for logs and metrics
    std::string contentType = "text/plain; charset=utf-8";

    static Reply text(std::string body, std::string op) {
        return {200, std::move(body), std::move(op)};
    }
    static Reply http(int status, std::string body, std::string op) {
        return {status, std::move(body), std::move(op)};
    }
};

// Decimal integer parsing that accepts nothing else (no spaces, no trailing text).
std::optional<std::int64_t> parseInteger(const std::string& text);

}  // namespace backend
