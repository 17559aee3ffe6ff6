/*
 * Keeps one JSON object in memory, in which each key maps to a small object that names the kind of
 * its value. Access goes through Data(), which loads the file on first use and again when the
 * persistent folder has changed. Setters and deletions only mark the store dirty; FlushIfDirty or
 * Save then dumps all of it and hands the text to the RecordFile.
 */
#include "platform/engine/Preferences.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/RecordFile.h"
#include "platform/engine/RecordWriter.h"

namespace Engine {
namespace {
using J = nlohmann::ordered_json;
struct Store {
    std::optional<J> data;  // {"key": {"s": text} | {"i": int} | {"f": float}}
    std::string path;
    bool dirty = false;
    RecordFile file{"Preferences"};
};
Store& S() {
    // Never freed, so it stays usable while other statics are destroyed at exit.
    static auto* s = new Store();
    return *s;
}
std::string PrefsPath() {
    return (std::filesystem::path(Application::persistentDataFolder()) / "prefs.json").string();
}

J& Data() {
    auto& s = S();
    std::string path = PrefsPath();
    if (s.data && s.path == path) return *s.data;
    s.path = path;
    // The empty object goes in first, so a missing, unreadable or non-object file still leaves a
    // usable store.
    s.data = J::object();
    s.dirty = false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            J j = J::parse(AtomicFile::Read(path));
            if (j.is_object())
                s.data = std::move(j);
            else
                Log::Warning("Preferences: " + path + " holds no object; starting empty");
        } catch (const std::exception& e) {
            Log::Warning(std::string("Preferences: cannot read ") + path + ": " + e.what() +
                         "; starting empty");
        }
    }
    return *s.data;
}
// Gives null for a missing key and for a value of another kind: after SetInt("a", 5),
// GetString("a") finds no "s" and returns its default. The pointer leads into the store, so use it
// before the next change.
const J* Entry(const std::string& key, const char* kind) {
    auto& d = Data();
    auto it = d.find(key);
    if (it == d.end() || !it->is_object()) return nullptr;
    auto v = it->find(kind);
    return v == it->end() ? nullptr : &*v;
}
void Set(const std::string& key, const char* kind, J value) {
    auto& d = Data();
    // Replaces the whole entry, so a key holds one kind at a time; the inner braces make a single
    // name and value pair, as in {"i": 5}.
    d[key] = J{{kind, std::move(value)}};
    S().dirty = true;
}
}  // namespace

bool Preferences::HasKey(const std::string& key) {
    return Data().contains(key);
}
void Preferences::DeleteKey(const std::string& key) {
    // erase returns the number removed, so deleting an absent key causes no write.
    if (Data().erase(key)) S().dirty = true;
}
void Preferences::DeleteAll() {
    Data() = J::object();
    S().dirty = true;
}
std::string Preferences::GetString(const std::string& key, const std::string& def) {
    auto* v = Entry(key, "s");
    return v && v->is_string() ? v->get<std::string>() : def;
}
void Preferences::SetString(const std::string& key, const std::string& value) {
    Set(key, "s", value);
}
int Preferences::GetInt(const std::string& key, int def) {
    auto* v = Entry(key, "i");
    return v && v->is_number_integer() ? v->get<int>() : def;
}
void Preferences::SetInt(const std::string& key, int value) {
    Set(key, "i", value);
}
float Preferences::GetFloat(const std::string& key, float def) {
    auto* v = Entry(key, "f");
    return v && v->is_number() ? v->get<float>() : def;
}
void Preferences::SetFloat(const std::string& key, float value) {
    Set(key, "f", value);
}

void Preferences::Save() {
    // Data() must run before S().path is read, because it is what sets the path.
    auto& d = Data();
    S().file.Save(S().path, d.dump(1, '\t'));
    S().dirty = false;
}

void Preferences::FlushIfDirty() {
    auto& s = S();
    if (!s.data || !s.dirty) return;
    // While the file keeps failing, the newest bytes wait for the file's next retry.
    s.file.SaveWhenDue(s.path, s.data->dump(1, '\t'));
    // Cleared even while the file is failing, as the RecordFile now holds these bytes for its
    // retry.
    s.dirty = false;
}

bool Preferences::SaveFailing() {
    return S().file.failing();
}

void Preferences::Reload() {
    // The file is read again: what was handed to the writer must be on disk first.
    RecordWriter::Flush();
    S().data.reset();
    S().dirty = false;
}

}  // namespace Engine
