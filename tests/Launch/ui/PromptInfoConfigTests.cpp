/*
 * Checks the prompt table and the lookup that turns a key and the current system language into one
 * text plus an offset. A lookup returns the text and leaves the offset behind in the static
 * PromptInfoConfig::offset, so the cases set a language, look a key up, and only then read the
 * offset. The index behind the lookup is built by Init, which may succeed once per process. For
 * that reason the fixture goes through EnsurePromptTexts, and the case about lookups before Init
 * runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/PromptInfoConfig.h"
#include "PromptTexts.h"
#include "platform/engine/Application.h"

using Engine::Application;
using Engine::SystemLanguage;

namespace {

// Starts with one empty part and keeps empty ones, so "a||b" gives three parts with an empty
// middle and "" gives one. The consent case relies on this to notice a segment with no words.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The pointers lead into the row itself, so they are valid only as long as the table row is.
// Callers must not pass a temporary.
std::vector<const std::string*> Columns(const PromptInfoConfig& r) {
    return {&r.en, &r.fra, &r.de, &r.spa, &r.pt, &r.it, &r.jp, &r.kor, &r.cht, &r.zh};
}

class PromptInfoConfigTest : public ::testing::Test {
  protected:
    // Resetting on both sides keeps a language set by one case from reaching the next. Cases that
    // set none, such as the second-Init one, count on getting the English column after a reset.
    void SetUp() override {
        Application::Reset();
        EnsurePromptTexts();
    }
    void TearDown() override { Application::Reset(); }
};

TEST_F(PromptInfoConfigTest, TableHoldsTheKeysInOrderWithEveryCellFilled) {
    const auto& rows = PromptInfoConfig::GetDatas();
    std::vector<std::string> keys;
    for (const auto& r : rows) keys.push_back(r.Id);
    std::vector<std::string> expected{"UILoading01",    "UILoading02",   "UILoading03",    "UILoading04",
                                      "UILoading05",    "UIUpdate101",   "UIUpdate102",    "UIUpdate103",
                                      "UIUpdate104",    "UIUpdate105",   "UIHotUpdate101", "UIHotUpdate102",
                                      "UIHotUpdate103", "UIHotUpdate104"};
    // Adds 13 keys to the 14 above, so the table must have exactly 27 rows in this order. Other
    // cases index rows by position and depend on it.
    for (int n = 105; n <= 117; ++n) expected.push_back("UILoading" + std::to_string(n));
    EXPECT_EQ(keys, expected);
    for (const auto& r : rows)
        for (const auto* text : Columns(r)) EXPECT_FALSE(text->empty()) << r.Id;
}

TEST_F(PromptInfoConfigTest, EveryTipEndsWithThreeFullStopsAndTheCharacterTipsDiffer) {
    for (const auto& r : PromptInfoConfig::GetDatas()) {
        // The trailing 1 in the prefix selects UILoading105 to UILoading117 and passes over
        // UILoading01 to UILoading05, which have a 0 there.
        if (r.Id.rfind("UILoading1", 0) != 0) continue;
        for (const auto* text : Columns(r)) {
            // Must be fatal: with a shorter text, size() - 4 below would wrap around and index out
            // of bounds.
            ASSERT_GE(text->size(), 4u) << r.Id;
            EXPECT_EQ(text->substr(text->size() - 3), "...") << r.Id << ": " << *text;
            // Rejects a fourth dot, so "meat...." fails although its last three characters match.
            EXPECT_NE((*text)[text->size() - 4], '.') << r.Id << ": " << *text;
        }
    }
    // Each of the four character tips names someone else, in the same way in every column.
    std::set<std::string> english;
    for (int n = 113; n <= 116; ++n)
        english.insert(PromptInfoConfig::GetLanguageConf("UILoading" + std::to_string(n)));
    // A set drops duplicates, so four entries mean four different texts.
    EXPECT_EQ(english.size(), 4u);
}

TEST_F(PromptInfoConfigTest, ConsentSentenceHasThreeSegmentsInEveryLanguage) {
    const auto& consent = PromptInfoConfig::GetDatas()[1];
    ASSERT_EQ(consent.Id, "UILoading02");
    for (const auto* text : Columns(consent)) {
        auto parts = Split(*text, '|');
        // Fatal because the German check further down reads part 1 by index.
        ASSERT_EQ(parts.size(), 3u) << *text;
        for (const auto& p : parts) EXPECT_FALSE(p.empty()) << *text;
    }
    EXPECT_EQ(Split(consent.en, '|'),
              (std::vector<std::string>{"If you agree with", "and", "Please click Play"}));
    EXPECT_EQ(Split(consent.fra, '|'),
              (std::vector<std::string>{"Si vous êtes d'accord", "et", "veuillez cliquer sur Lecture"}));
    // The leading space belongs to the stored text. Split does not trim, and the page shows the
    // word with that space.
    EXPECT_EQ(Split(consent.de, '|')[1], " und");
}

TEST_F(PromptInfoConfigTest, EnglishAndFrenchReadAsAuthored) {
    struct Case {
        const char* id;
        const char* en;
        const char* fra;
    } cases[] = {
        {"UILoading03", "Privacy Policy", "Politique de"},
        {"UIUpdate102", "Update your game,to know what happens next and unlock more decorations!",
         "Mettez à jour votre jeu pour savoir ce qui se passe ensuite et débloquer plus de décorations !"},
        {"UIUpdate105", "Suggestion for you to update the game and learn about the latest plot and events!",
         "Ma suggestion est de mettre à jour le jeu et de découvrir l'intrigue et les événements les plus "
         "récents !"},
        {"UIHotUpdate101",
         "Network connection failed. Please check your network and update if necessary before entering the "
         "game.",
         "La connexion réseau a échoué. Veuillez vérifier votre réseau et mettre à jour si nécessaire avant "
         "d'entrer dans le jeu."},
        {"UIHotUpdate104", "Tips", "Conseils"},
        {"UILoading106", "Grilling hamburger meat...", "Faire griller de la viande de hamburger..."},
        {"UILoading117", "Searching for Auntie...", "Rechercher Tante..."},
    };
    for (const auto& c : cases) {
        Application::setSystemLanguage(SystemLanguage::English);
        EXPECT_EQ(PromptInfoConfig::GetLanguageConf(c.id), c.en);
        Application::setSystemLanguage(SystemLanguage::French);
        EXPECT_EQ(PromptInfoConfig::GetLanguageConf(c.id), c.fra);
        // The offset belongs to the latest lookup, here the French one. The English lookup just
        // before it left -150.
        EXPECT_EQ(PromptInfoConfig::offset, -50.f);
    }
}

TEST_F(PromptInfoConfigTest, LanguageTablePicksColumnAndOffsetOnEveryCall) {
    // A row whose two Chinese columns differ, so the script choice shows.
    const auto& quit = PromptInfoConfig::GetDatas()[11];
    // Index 11 follows from the row order: five UILoading rows, five UIUpdate rows, then
    // UIHotUpdate101 at 10. The assertion stops the case if rows are moved.
    ASSERT_EQ(quit.Id, "UIHotUpdate102");
    struct Case {
        SystemLanguage language;
        const std::string* text;
        float offset;
    } cases[] = {
        {SystemLanguage::English, &quit.en, -150},
        {SystemLanguage::Russian, &quit.en, -150},
        {SystemLanguage::Unknown, &quit.en, -150},
        {SystemLanguage::French, &quit.fra, -50},
        {SystemLanguage::German, &quit.de, -161},
        {SystemLanguage::Italian, &quit.it, -164},
        {SystemLanguage::Spanish, &quit.spa, -164},
        {SystemLanguage::Portuguese, &quit.pt, -191},
        {SystemLanguage::Japanese, &quit.jp, -100},
        {SystemLanguage::Korean, &quit.kor, -100},
        {SystemLanguage::Chinese, &quit.zh, -100},
        {SystemLanguage::ChineseSimplified, &quit.zh, -100},
        {SystemLanguage::ChineseTraditional, &quit.cht, -100},
    };
    for (const auto& c : cases) {
        Application::setSystemLanguage(c.language);
        EXPECT_EQ(PromptInfoConfig::GetLanguageConf("UIHotUpdate102"), *c.text)
            << static_cast<int>(c.language);
        EXPECT_EQ(PromptInfoConfig::offset, c.offset) << static_cast<int>(c.language);
    }
    // Russian has no column, so a second key confirms that the English fallback is not tied to one
    // row.
    Application::setSystemLanguage(SystemLanguage::Russian);
    EXPECT_EQ(PromptInfoConfig::GetLanguageConf("UIHotUpdate103"), "Quit");
    // Without this difference the simplified and traditional cases above would pass even if both
    // read the same column.
    EXPECT_NE(quit.zh, quit.cht);
}

TEST_F(PromptInfoConfigTest, UnknownKeyThrowsAndKeepsTheOffset) {
    Application::setSystemLanguage(SystemLanguage::Portuguese);
    PromptInfoConfig::GetLanguageConf("UILoading01");
    // Sets up a recognisable value: a successful German lookup would change -191 to -161, so a
    // failed one that touched the offset would show.
    ASSERT_EQ(PromptInfoConfig::offset, -191.f);
    Application::setSystemLanguage(SystemLanguage::German);
    // 118 is one past the last key. The next line shows that keys are case-sensitive.
    EXPECT_THROW(PromptInfoConfig::GetLanguageConf("UILoading118"), std::out_of_range);
    EXPECT_THROW(PromptInfoConfig::GetLanguageConf("uiloading01"), std::out_of_range);
    EXPECT_EQ(PromptInfoConfig::offset, -191.f);
}

TEST_F(PromptInfoConfigTest, SecondInitFailsAndKeepsTheIndex) {
    // The failed call must leave the first index usable, which the lookups of the last and first
    // keys then confirm.
    EXPECT_THROW(PromptInfoConfig::Init(), std::invalid_argument);
    EXPECT_EQ(PromptInfoConfig::GetLanguageConf("UILoading117"), "Searching for Auntie...");
    EXPECT_EQ(PromptInfoConfig::GetLanguageConf("UILoading01"), "Play");
}

// A fresh process, so that the class is first used here: lookups fail until Init.
TEST(PromptInfoConfigFreshProcessTest, LookupBeforeInitFails) {
    // The threadsafe style runs the binary again for the child, which executes only this test. A
    // plain TEST is needed too, since the fixture would call Init first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool threw = false;
            try {
                PromptInfoConfig::GetLanguageConf("UILoading01");
            } catch (const std::out_of_range&) {
                threw = true;
            }
            bool offsetKept = PromptInfoConfig::offset == 0;
            PromptInfoConfig::Init();
            bool found = PromptInfoConfig::GetLanguageConf("UILoading01") == "Play";
            std::exit(threw && offsetKept && found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
