// The demo's loading page drawn offscreen: its size, the bar's fill against the progress, text where
// the labels are, the message box's clips as the animation samples them, and the four states a
// player sees in four languages (kept as PNG files with RENDER_SCREENSHOTS_DIR).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/Image.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/Slider.h"
#include "tests/platform/render/LoadingPageFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

const Pixel kFill{242, 169, 59, 255};   // #F2A93B
const Pixel kBox{255, 248, 234, 255};   // #FFF8EA
const Pixel kBg{244, 227, 193, 255};    // #F4E3C1
const Pixel kGrey{158, 158, 158, 255};  // #9E9E9E
const Pixel kGreen{76, 175, 80, 255};   // #4CAF50

// t is the weight of a, and b gets the rest; the result is opaque.
Pixel Mix(Pixel a, Pixel b, float t) {
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x * t + y * (1 - t))); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}
// Black at 0.6 leaves 0.4 of the background: 244, 227, 193 become 98, 91, 77.
const Pixel kMaskedBg = Mix({0, 0, 0, 255}, kBg, 0.6f);

// Pixels of a colour on the row y between x0 and x1, and where the first and last lie.
struct PixelRun {
    // first and last stay -1 when no pixel matches. count skips gaps, so it can be less than last
    // - first + 1.
    int count = 0, first = -1, last = -1;
};
// A negative x1 stands for the frame's width; x1 itself is not read.
PixelRun RowRun(SDL_Surface* s, int y, Pixel colour, int tolerance = 6, int x0 = 0, int x1 = -1) {
    PixelRun r;
    if (x1 < 0) x1 = s->w;
    for (int x = x0; x < x1; ++x)
        if (PixelAt(s, x, y).Near(colour.r, colour.g, colour.b, tolerance)) {
            ++r.count;
            if (r.first < 0) r.first = x;
            r.last = x;
        }
    return r;
}

// Adds up the rows between the bottom corner c[0] and the top corner c[1], from c[0].x to c[3].x.
// This takes an upright rectangle; the top row and right column are left out.
int Count(SDL_Surface* s, const std::array<Vector2, 4>& c, Pixel colour, int tolerance = 6) {
    int n = 0;
    for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[1].y); ++y)
        n += RowRun(s, y, colour, tolerance, static_cast<int>(c[0].x), static_cast<int>(c[3].x)).count;
    return n;
}

TEST_F(LoadingPageTest, TheBarFillsAsFarAsTheProgressAndThePercentShowsOverIt) {
    auto* page = Open();
    auto* slider = NodePath::Find(page->sceneObject(), "root/LoadingPanel/LoadingSlider/Slider");
    auto* area = NodePath::Find(slider, "Fill Area");
    for (float progress : {0.0f, 0.07f, 0.42f, 0.5f, 1.0f}) {
        page->SetProgress(progress);
        Advance(0.5);
        SDL_Surface* s = renderer->Draw();
        ASSERT_EQ(s->w, 1080);
        ASSERT_EQ(s->h, 1920);
        auto a = RectTransform::Of(area)->GetScreenCorners();
        // One row through the middle of the fill area stands for the whole bar.
        const int y = static_cast<int>((a[0].y + a[1].y) / 2);
        const float full = a[3].x - a[0].x;
        PixelRun fill = RowRun(s, y, kFill);
        // Half progress must colour half the row; the 1.5 pixels allow for an end that falls
        // between two pixels.
        EXPECT_NEAR(fill.count, full * progress, 1.5) << progress;
        // At zero progress nothing matches and fill.first is -1, so there is no left end to
        // compare.
        if (progress > 0) {
            EXPECT_NEAR(fill.first, a[0].x, 1) << "the fill starts at the bar's left end";
        }

        // The percent label shows its text, centred over the bar; the tip below it shows a tip.
        auto* tip = page->mProgressTipText.get();
        // The cast drops any fraction of a percent, so 0.5 expects "50%".
        EXPECT_EQ(tip->text, std::to_string(static_cast<int>(progress * 100)) + "%");
        Ink ink = InkOf(s, *tip);
        EXPECT_GT(ink.pixels, 50) << progress;
        const float centre = RectTransform::Of(tip->sceneObject())->ScreenCenter().x;
        EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, centre, 4) << progress;
        EXPECT_GT(InkOf(s, *page->mTextStateTip).pixels, 100) << page->mTextStateTip->text;
    }
}

TEST_F(LoadingPageTest, ALabelWithoutTextLeavesItsRectangleEmpty) {
    auto* page = Open();
    SDL_Surface* s = renderer->Draw();
    EXPECT_EQ(page->mProgressTipText->text, "");
    // The tolerance is wider than InkOf's default of 24, which makes a count of zero harder to
    // reach: faint, nearly matching pixels count too.
    EXPECT_EQ(InkOf(s, *page->mProgressTipText, 0, 40).pixels, 0);
    page->SetStateMsg("Checking for updates");
    // No frame is stepped after SetStateMsg, so the text has to show in the very next draw. It
    // goes to the same label as the percent.
    s = renderer->Draw();
    EXPECT_GT(InkOf(s, *page->mProgressTipText).pixels, 100);
}

TEST_F(LoadingPageTest, TheBoxesShowTheirTextsAndButtonsOverTheMask) {
    auto* page = Open();
    page->SetRecommendUpdatePanel();
    Advance(0.5);
    SDL_Surface* s = renderer->Draw();
    Keep(s, "test-need-update");
    EXPECT_TRUE(PixelAt(s, 540, 1650).Near(kMaskedBg.r, kMaskedBg.g, kMaskedBg.b, 3))
        << PixelAt(s, 540, 1650);
    for (auto* label : {page->mMsgBoxTitle.get(), page->mMsgBoxDes.get(), page->mTextBtnOk.get(),
                        page->mTextBtnCancel.get()})
        EXPECT_GT(InkOf(s, *label).pixels, 100) << label->text;
    // The corners are held as values, so they can still be used after the reset below, when a
    // second page is drawn.
    auto ok = RectTransform::Of(page->mBtnOK->sceneObject())->GetScreenCorners();
    auto cancel = RectTransform::Of(page->mBtnCancel->sceneObject())->GetScreenCorners();
    EXPECT_GT(Count(s, ok, kGreen), 20000);
    EXPECT_GT(Count(s, cancel, kGrey), 20000);

    // The forced update has no way out: no cancel button.
    Runtime::Get().Reset();
    Screen::SetSize(1080, 1920);
    page = Open();
    page->SetNeedForceUpdatePanel();
    Advance(0.5);
    s = renderer->Draw();
    // Looks where the first box had its cancel button, since the forced box is expected to show
    // none there.
    EXPECT_EQ(Count(s, cancel, kGrey), 0);
    EXPECT_GT(Count(s, ok, kGreen), 20000);
    EXPECT_GT(InkOf(s, *page->mMsgBoxDes).pixels, 100);
}

TEST_F(LoadingPageTest, TheBoxOpensAndClosesAsItsClipsPoseIt) {
    auto* page = Open();
    auto* box = NodePath::Find(page->sceneObject(), "root/MessageBoxPanel/root");
    auto* boxImage = box->GetComponent<Image>();
    auto* animation = page->mObjMessageBox->GetComponent<Animation>();
    // The box's body between its header and its text, at the box's current scale.
    auto bodyRow = [&](SDL_Surface* s, float& expectedWidth) {
        auto c = RectTransform::Of(box)->GetScreenCorners();
        const float scale = RectTransform::Of(box)->localScale.x;
        expectedWidth = c[3].x - c[0].x;
        const int y = static_cast<int>((c[0].y + c[1].y) / 2 + 200 * scale);
        return RowRun(s, y, Mix(kBox, kMaskedBg, boxImage->color.a), 4);
    };

    page->SetRecommendUpdatePanel();
    // Six frames land inside the opening clip, so scale and alpha are caught between their end
    // values.
    Advance(0.1);
    ASSERT_TRUE(animation->IsPlaying("ani_page_open"));
    const float openScale = RectTransform::Of(box)->localScale.x;
    EXPECT_GT(openScale, 0.75f);
    // The limit above 1 leaves room for the box to swell past its full size while opening.
    EXPECT_LT(openScale, 1.04f);
    EXPECT_GT(boxImage->color.a, 0.3f);
    EXPECT_LT(boxImage->color.a, 1.0f);
    float width = 0;
    SDL_Surface* s = renderer->Draw();
    Keep(s, "test-box-opening");
    PixelRun body = bodyRow(s, width);
    // 900 is the box's width at scale 1; at 0.9 it would be 810.
    EXPECT_NEAR(width, 900 * openScale, 1);
    EXPECT_NEAR(body.count, width, 3) << "drawn at the clip's scale and alpha";

    Advance(0.3);
    // Without a name, IsPlaying asks about any clip, so the opening one must have ended by 0.4 s.
    EXPECT_FALSE(animation->IsPlaying());
    s = renderer->Draw();
    body = bodyRow(s, width);
    EXPECT_NEAR(width, 900, 0.5);
    EXPECT_NEAR(body.count, 900, 3);

    page->OnClickIgnore();
    Advance(0.1);
    ASSERT_TRUE(animation->IsPlaying("ani_page_close"));
    const float closeScale = RectTransform::Of(box)->localScale.x;
    EXPECT_GT(closeScale, 0.75f);
    // A box still at full size would fail here: the clip must have visibly shrunk it by now.
    EXPECT_LT(closeScale, 0.95f);
    s = renderer->Draw();
    Keep(s, "test-box-closing");
    body = bodyRow(s, width);
    EXPECT_NEAR(width, 900 * closeScale, 1);
    EXPECT_NEAR(body.count, width, 3);

    Advance(0.3);
    s = renderer->Draw();
    // The row is fixed at 1160, where the open box's body lay, because a closed box's own pose no
    // longer tells where to look.
    EXPECT_EQ(RowRun(s, 960 + 200, kBox, 4).count, 0) << "closed: the box is gone";
}

// The four states a player sees, in four languages: every label drawn over the others shows its
// text, with every character in the fonts.
TEST_F(LoadingPageTest, EveryStateInFourLanguagesShowsItsTexts) {
    struct Lang {
        SystemLanguage language;
        const char* name;
    } langs[] = {{SystemLanguage::English, "en"},
                 {SystemLanguage::German, "de"},
                 {SystemLanguage::Japanese, "ja"},
                 {SystemLanguage::ChineseSimplified, "zh"}};
    const char* states[] = {"download", "need-update", "forced-update", "consent"};
    for (const auto& l : langs) {
        for (int state = 0; state < 4; ++state) {
            // Each state starts on a fresh runtime, so a panel opened for one cannot show in the
            // next. Screen size and data folder are set again before the page opens.
            Runtime::Get().Reset();
            Screen::SetSize(1080, 1920);
            Application::setPersistentDataFolder(data.string());
            auto* page = Open(l.language);
            if (state == 0) page->SetProgress(0.42f);
            if (state == 1) page->SetRecommendUpdatePanel();
            if (state == 2) page->SetNeedForceUpdatePanel();
            if (state == 3) UILoadingAsset::ShowFirstGame();
            Advance(0.5);
            SDL_Surface* s = renderer->Draw();
            const std::string what = std::string(states[state]) + " " + l.name;
            Keep(s, std::string("loading-") + states[state] + "-" + l.name);

            // With the mask hidden every label counts from the start. With it shown, labels count
            // only once the walk has passed the mask, which relies on Collect listing items from
            // back to front. Labels beneath are skipped because the shade changes their colour and
            // InkOf would not find it.
            bool overMask = page->obj_mask->activeInHierarchy() == false;
            int labels = 0;
            for (const auto& item : DrawOrder::Collect()) {
                if (item.node == page->obj_mask.get()) overMask = true;
                auto* label = dynamic_cast<const TextLabel*>(item.graphic);
                if (!label || label->text.empty() || !overMask) continue;
                ++labels;
                // The margin of 4 takes in strokes that reach slightly outside the label's
                // rectangle.
                EXPECT_GT(InkOf(s, *label, 4).pixels, 30) << what << ": " << label->text;
                // Ink alone would not reveal one lacking character in a long text, so the layout's
                // own list of missing ones is checked too.
                EXPECT_TRUE(Engine::Render::LabelText::Lay(fonts(), *label).block.missing.empty())
                    << what << ": " << label->text;
            }
            // Keeps the loop from passing on an empty list: the consent state needs at least 6
            // labels, the others 3.
            EXPECT_GE(labels, state == 0 ? 3 : state == 3 ? 6 : 3) << what;
        }
    }
}

}  // namespace
