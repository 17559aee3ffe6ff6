#pragma once
// The launcher's own text table: every text shown before the game code is loaded (consent panel,
// update and hot-update boxes, loading tips), keyed by text id, in ten languages. The table is built
// into the launcher and lives for the whole process. A lookup reads the device's system language
// anew each time and publishes the horizontal position of the consent line for that language in
// `offset`. Class-wide state; main thread only.
#include <map>
#include <string>
#include <vector>

class PromptInfoConfig {
  public:
    std::string Id;   // the text key
    std::string en;   // English
    std::string fra;  // French
    std::string de;   // German
    std::string spa;  // Spanish
    std::string pt;   // Portuguese
    std::string it;   // Italian
    std::string jp;   // Japanese
    std::string kor;  // Korean
    std::string cht;  // Chinese, traditional script
    std::string zh;   // Chinese, simplified script

    // The x of the privacy-policy link on the loading page for the language of the last lookup
    // (layout units); 0 until the first lookup.
    static inline float offset = 0;

    // All 27 rows, in table order; the rows live for the process.
    static const std::vector<PromptInfoConfig>& GetDatas();
    // Indexes every row by Id. Call once, before the first lookup; a second call throws
    // std::invalid_argument at the first row and leaves the index as it was.
    static void Init();
    // The text of row `id` in the system language's column (as stored, never from another column),
    // and sets `offset`. An unknown id, or any call before Init, throws std::out_of_range and leaves
    // `offset` unchanged. The reference stays valid for the process.
    static const std::string& GetLanguageConf(const std::string& id);
    // Forgets the index, as a new process starts without one (tests that launch twice in one process).
    static void Clear() { mDict().clear(); }

  private:
    static std::map<std::string, const PromptInfoConfig*>& mDict();
};
