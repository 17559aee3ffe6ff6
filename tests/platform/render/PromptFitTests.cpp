// Every text of the launcher's prompt table, in every language, drawn with the real fonts at the size
// of the loading-page label that shows it, fits that label: no wider or taller than its rectangle
// (its wrapping included), no word cut to wrap, no character the fonts lack.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/render/LabelText.h"
#include "platform/ui/NodePath.h"
#include "tests/platform/render/LoadingPageFixture.h"

using namespace Engine;
using namespace Engine::UI;
using Engine::Render::LabelText;

namespace {

const char* const kAgree = "root/LoadingPanel/firstGame/btnPrivacy/txtAgree";
const char* const kAnd = "root/LoadingPanel/firstGame/btnPrivacy/txtAnd";
const char* const kClickPlay = "root/LoadingPanel/firstGame/txtPlay";
const char* const kTitle = "root/MessageBoxPanel/root/text_title";
const char* const kText = "root/MessageBoxPanel/root/text_des";
const char* const kOk = "root/MessageBoxPanel/root/btn_root/btn_ok/text";
const char* const kCancel = "root/MessageBoxPanel/root/btn_root/btn_ignore/text";
const char* const kTip = "root/LoadingPanel/LoadingSlider/StateTip";

// The label each row is shown in; a row with several labels is split at '|' into one segment each.
const std::map<std::string, std::vector<const char*>>& LabelsOfRows() {
    static const std::map<std::string, std::vector<const char*>> labels = {
        {"UILoading01", {"root/LoadingPanel/firstGame/btnPlay/play"}},
        {"UILoading02", {kAgree, kAnd, kClickPlay}},
        {"UILoading03", {"root/LoadingPanel/firstGame/btnPrivacy"}},
        {"UILoading04", {"root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService"}},
        {"UIUpdate101", {kTitle}},
        {"UIUpdate102", {kText}},
        {"UIUpdate103", {kOk}},
        {"UIUpdate104", {kCancel}},
        {"UIUpdate105", {kText}},
        {"UIHotUpdate101", {kText}},
        {"UIHotUpdate102", {kOk}},
        {"UIHotUpdate103", {kCancel}},
        {"UIHotUpdate104", {kTitle}},
        {"UILoading105", {kTip}},
        {"UILoading106", {kTip}},
        {"UILoading107", {kTip}},
        {"UILoading108", {kTip}},
        {"UILoading109", {kTip}},
        {"UILoading110", {kTip}},
        {"UILoading111", {kTip}},
        {"UILoading112", {kTip}},
        {"UILoading113", {kTip}},
        {"UILoading114", {kTip}},
        {"UILoading115", {kTip}},
        {"UILoading116", {kTip}},
        // Kept for the game code, which shows it as a loading tip.
        {"UILoading117", {kTip}},
    };
    return labels;
}

// Rows the loading page never shows (the game code's own texts).
const std::set<std::string> kNotOnThePage = {"UILoading05"};

std::vector<std::string> Segments(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

TEST_F(LoadingPageTest, EveryPromptTextInEveryLanguageFitsItsLabel) {
    auto* page = Open();
    ASSERT_TRUE(page);
    SceneObject* top = page->sceneObject();
    // The box and the consent panel are laid out even while hidden.
    NodePath::Find(top, "root/LoadingPanel/firstGame")->SetActive(true);
    NodePath::Find(top, "root/MessageBoxPanel")->SetActive(true);
    Advance(0.5);

    static const std::pair<const char*, std::string PromptInfoConfig::*> kColumns[] = {
        {"en", &PromptInfoConfig::en},   {"fra", &PromptInfoConfig::fra}, {"de", &PromptInfoConfig::de},
        {"spa", &PromptInfoConfig::spa}, {"pt", &PromptInfoConfig::pt},   {"it", &PromptInfoConfig::it},
        {"jp", &PromptInfoConfig::jp},   {"kor", &PromptInfoConfig::kor}, {"cht", &PromptInfoConfig::cht},
        {"zh", &PromptInfoConfig::zh}};
    int measured = 0;
    std::string failures;
    for (const auto& row : PromptInfoConfig::GetDatas()) {
        auto it = LabelsOfRows().find(row.Id);
        if (it == LabelsOfRows().end()) {
            EXPECT_TRUE(kNotOnThePage.count(row.Id)) << row.Id << " is shown in no label this test knows";
            continue;
        }
        for (const auto& [column, field] : kColumns) {
            const std::string& text = row.*field;
            auto parts = it->second.size() > 1 ? Segments(text) : std::vector<std::string>{text};
            EXPECT_EQ(parts.size(), it->second.size()) << row.Id << " " << column;
            for (size_t i = 0; i < parts.size() && i < it->second.size(); ++i) {
                auto* label = NodePath::FindComponent<TextLabel>(top, it->second[i]);
                ASSERT_TRUE(label) << it->second[i];
                const std::string kept = label->text;
                label->text = parts[i];
                LabelText laid = LabelText::Lay(fonts(), *label);
                label->text = kept;
                ++measured;
                if (auto why = laid.Overflow(); !why.empty())
                    failures += "\n  " + row.Id + " " + column + " \"" + parts[i] + "\" in " + it->second[i] +
                                ": " + why;
            }
        }
    }
    EXPECT_GE(measured, 280);
    EXPECT_TRUE(failures.empty()) << "texts that do not fit:" << failures;
}

// The check itself: a text too long for its label, one that wraps into too many lines, and one in a
// script the fonts lack are each reported.
TEST_F(LoadingPageTest, OverflowsAreReported) {
    auto* page = Open();
    SceneObject* top = page->sceneObject();
    NodePath::Find(top, "root/MessageBoxPanel")->SetActive(true);
    Advance(0.5);
    auto* ok = NodePath::FindComponent<TextLabel>(top, kOk);
    ok->text = "Aktualisieren und neu starten";
    EXPECT_NE(LabelText::Lay(fonts(), *ok).Overflow().find("px wide in 390.0"), std::string::npos)
        << LabelText::Lay(fonts(), *ok).Overflow();
    ok->text = "OK";
    EXPECT_EQ(LabelText::Lay(fonts(), *ok).Overflow(), "");

    auto* text = NodePath::FindComponent<TextLabel>(top, kText);
    text->text = std::string(400, 'x').replace(0, 400, std::string(80, 'w') + " " + std::string(30, 'y'));
    EXPECT_NE(LabelText::Lay(fonts(), *text).Overflow().find("a word is cut"), std::string::npos);
    text->text.clear();
    for (int i = 0; i < 12; ++i) text->text += "Zeile " + std::to_string(i) + "\n";
    EXPECT_NE(LabelText::Lay(fonts(), *text).Overflow().find("13 lines"), std::string::npos)
        << LabelText::Lay(fonts(), *text).Overflow();
    text->text = "ᏣᎳᎩ";  // Cherokee
    EXPECT_NE(LabelText::Lay(fonts(), *text).Overflow().find("no glyph for U+13E3"), std::string::npos)
        << LabelText::Lay(fonts(), *text).Overflow();
}

}  // namespace

namespace {

// The consent line moves with each language's offset; in every language its text stays on the screen.
TEST_F(LoadingPageTest, TheConsentLineStaysOnTheScreenInEveryLanguage) {
    using L = SystemLanguage;
    const L languages[] = {L::English,          L::French,     L::German,
                           L::Spanish,          L::Portuguese, L::Italian,
                           L::Japanese,         L::Korean,     L::ChineseTraditional,
                           L::ChineseSimplified};
    const char* const line[] = {kAgree, "root/LoadingPanel/firstGame/btnPrivacy", kAnd,
                                "root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService", kClickPlay};
    for (L language : languages) {
        Runtime::Get().Reset();
        Screen::SetSize(1080, 1920);
        Application::setPersistentDataFolder(data.string());
        auto* page = Open(language);
        UILoadingAsset::ShowFirstGame();
        Advance(0.1);
        for (const char* path : line) {
            auto* label = NodePath::FindComponent<TextLabel>(page->sceneObject(), path);
            ASSERT_TRUE(label) << path;
            LabelText laid = LabelText::Lay(fonts(), *label);
            const int column = static_cast<int>(label->alignment) % 3;
            const float left = laid.centre.x - laid.width / 2;
            for (const auto& l : laid.block.lines) {
                const float slack = laid.width - static_cast<float>(l.width);
                const float x0 = left + (column == 0 ? 0 : column == 1 ? slack / 2 : slack);
                EXPECT_GE(x0, 0) << static_cast<int>(language) << " " << path << " \"" << label->text << "\"";
                EXPECT_LE(x0 + static_cast<float>(l.width), 1080)
                    << static_cast<int>(language) << " " << path << " \"" << label->text << "\"";
            }
        }
    }
}

}  // namespace
