// The typed key/value rules every preference store shares: reads by type, and changes that
// are rolled back when they cannot be made durable.
#include "platform/engine/prefs_store.h"

#include <optional>
#include <utility>

namespace engine {

// Keeps typed values in memory and lets a derived class read and write them through load and
// commit. Each operation first makes sure load has run; the flag is set beforehand, so load is
// tried only once. Reads then use the map alone, while every setter goes through change, which
// edits the map, commits all of it and undoes the edit if commit throws.
void PrefsStore::ensureLoaded() const {
    if (loaded_) return;
    loaded_ = true;
    const_cast<PrefsStore*>(this)->load(entries_);
}

const PrefsStore::Entries& PrefsStore::entries() const {
    ensureLoaded();
    return entries_;
}

// Types are not converted: a key stored with setFloat returns defaultValue here, the same as a
// missing key.
int PrefsStore::getInt(std::string_view key, int defaultValue) const {
    ensureLoaded();
    auto it = entries_.find(key);
    if (it == entries_.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float PrefsStore::getFloat(std::string_view key, float defaultValue) const {
    ensureLoaded();
    auto it = entries_.find(key);
    if (it == entries_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PrefsStore::getString(std::string_view key, std::string_view defaultValue) const {
    ensureLoaded();
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

bool PrefsStore::hasKey(std::string_view key) const {
    ensureLoaded();
    return entries_.find(key) != entries_.end();
}

void PrefsStore::setInt(std::string_view key, int value) {
    const Value v = value;
    change(key, &v);
}

void PrefsStore::setFloat(std::string_view key, float value) {
    const Value v = value;
    change(key, &v);
}

void PrefsStore::setString(std::string_view key, std::string_view value) {
    const Value v = std::string(value);
    change(key, &v);
}

// A null value pointer tells change to remove the key.
void PrefsStore::deleteKey(std::string_view key) { change(key, nullptr); }

void PrefsStore::deleteAll() {
    ensureLoaded();
    Entries old = std::move(entries_);
    // A moved-from map is valid but its contents are unspecified, so it is cleared before commit
    // reads it.
    entries_.clear();
    try {
        commit(entries_);
    } catch (...) {
        entries_ = std::move(old);
        throw;
    }
}

// Setters have already committed their changes, so this writes the same map again. Nothing in
// memory changes, so a failure needs no rollback.
void PrefsStore::save() {
    ensureLoaded();
    commit(entries_);
}

void PrefsStore::change(std::string_view key, const Value* value) {
    ensureLoaded();
    auto it = entries_.find(key);
    std::optional<Value> previous;
    // Copied before the edit, since the assignment or erase below destroys the old value.
    if (it != entries_.end()) previous = it->second;
    // Deleting an absent key stops here without a commit. Past this point a null value implies
    // that the key was found, so erase(it) is valid.
    if (!value && !previous) return;
    if (value) {
        if (it != entries_.end())
            it->second = *value;
        else
            it = entries_.emplace(std::string(key), *value).first;
    } else {
        entries_.erase(it);
    }
    try {
        commit(entries_);
    } catch (...) {
        // Keep memory equal to what is stored, so the caller's retry sees the old value.
        if (previous)
            entries_.insert_or_assign(std::string(key), std::move(*previous));
        else
            entries_.erase(std::string(key));
        throw;
    }
}

}  // namespace engine
