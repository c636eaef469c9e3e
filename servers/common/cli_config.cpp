// Feeds a JSON config file to CLI11 options, one key at a time, so that each value passes
// the same conversion and checks as the flag would on the command line.
#include "servers/common/cli_config.h"

#include <CLI/CLI.hpp>

#include "servers/common/json_config.h"

namespace daemonkit {

namespace {

// Keys that name the command line itself rather than a setting.
bool isCommandLineOnly(const std::string& flag) {
    return flag == "--config" || flag == "--help" || flag == "--version";
}

}  // namespace

bool applyJsonConfig(CLI::App& app, const std::string& path, std::string& error) {
    JsonConfig config;
    if (!config.load(path, error)) return false;
    for (const std::string& key : config.keys()) {
        std::string flag = "--" + key;
        std::replace(flag.begin(), flag.end(), '_', '-');
        CLI::Option* option = isCommandLineOnly(flag) || key.find('-') != std::string::npos
                                  ? nullptr
                                  : app.get_option_no_throw(flag);
        if (!option) continue;  // finish() names it as unknown
        const nlohmann::json& value = *config.value(key);
        if (option->count() > 0) continue;  // the command line said otherwise
        std::string text;
        const std::string type = option->get_type_name();
        if (option->get_expected_max() == 0) {  // a flag
            if (!value.is_boolean()) {
                config.fail(key, "wants true or false");
                continue;
            }
            text = value.get<bool>() ? "true" : "false";
        } else if (type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0) {
            if (!value.is_number_integer()) {
                config.fail(key, "wants a whole number, not " + value.dump());
                continue;
            }
            text = value.dump();
        } else if (type.rfind("FLOAT", 0) == 0) {
            if (!value.is_number()) {
                config.fail(key, "wants a number, not " + value.dump());
                continue;
            }
            text = value.dump();
        } else {
            if (!value.is_string()) {
                config.fail(key, "wants a text, not " + value.dump());
                continue;
            }
            text = value.get<std::string>();
        }
        try {
            option->add_result(text);
            option->run_callback();
        } catch (const CLI::Error& e) {
            // CLI11 names the flag; the file's reader wants the key.
            std::string why = e.what();
            const std::string head = flag + ": ";
            if (why.rfind(head, 0) == 0) why = why.substr(head.size());
            config.fail(key, why);
        }
    }
    const auto errors = config.finish();
    error = joinErrors(errors);
    return errors.empty();
}

}  // namespace daemonkit
