// Frames of a small layout drawn offscreen and read back by their pixels: panels, a turned panel, a
// picture, text alignment, a rich label's outline and underlay, a half-transparent shade, the
// screen's size, and PNG files of frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/SceneObject.h"
#include "platform/render/PngFile.h"
#include "platform/ui/Layout.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichLabel.h"
#include "tests/platform/render/RenderFixture.h"

using namespace Engine;
using namespace Engine::UI;
using Engine::Render::PngFile;

namespace {

class Frame : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        Screen::SetSize(400, 300);
        top = Layout::Instantiate(Layout::Load("UI/Swatches"));
        Frames(1, 0.02);
    }
    // How many pixels of a colour lie inside the node's screen rectangle.
    int Count(SDL_Surface* s, const std::string& path, int r, int g, int b, int tolerance = 40) {
        auto c = RectTransform::Of(NodePath::Find(top, path))->GetScreenCorners();
        int n = 0;
        for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[1].y); ++y)
            for (int x = static_cast<int>(c[0].x); x < static_cast<int>(c[3].x); ++x)
                if (PixelAt(s, x, y).Near(r, g, b, tolerance)) ++n;
        return n;
    }
    struct Box {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    // The bounds of the pixels of a colour inside the node's rectangle.
    Box Bounds(SDL_Surface* s, const std::string& path, int r, int g, int b) {
        auto c = RectTransform::Of(NodePath::Find(top, path))->GetScreenCorners();
        Box box;
        for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[1].y); ++y)
            for (int x = static_cast<int>(c[0].x); x < static_cast<int>(c[3].x); ++x)
                if (PixelAt(s, x, y).Near(r, g, b, 60))
                    box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x),
                           std::max(box.y1, y)};
        return box;
    }
    SceneObject* top = nullptr;
};

TEST_F(Frame, PanelsLieWhereTheirRectanglesAre) {
    SDL_Surface* s = renderer->Draw();
    ASSERT_EQ(s->w, 400);
    ASSERT_EQ(s->h, 300);
    EXPECT_TRUE(PixelAt(s, 35, 30).Near(255, 0, 0)) << PixelAt(s, 35, 30);  // inside red (10..60, 10..50)
    EXPECT_TRUE(PixelAt(s, 62, 30).Near(0x20, 0x40, 0x80)) << PixelAt(s, 62, 30);  // just right of it
    EXPECT_TRUE(PixelAt(s, 35, 52).Near(0x20, 0x40, 0x80)) << PixelAt(s, 35, 52);  // just above it
    // The square turned by 45 degrees about (340, 60): its centre is green, the corner of its unturned
    // box is not, and its point lies beyond the unturned box.
    EXPECT_TRUE(PixelAt(s, 340, 60).Near(0, 255, 0)) << PixelAt(s, 340, 60);
    EXPECT_TRUE(PixelAt(s, 313, 33).Near(0x20, 0x40, 0x80)) << PixelAt(s, 313, 33);
    EXPECT_TRUE(PixelAt(s, 340, 60 + 40).Near(0, 255, 0)) << PixelAt(s, 340, 100);
}

TEST_F(Frame, APictureTheLayoutNamesIsDrawnAndAMissingOneIsAPanel) {
    SDL_Surface* s = renderer->Draw();
    // The picture fills (10..50, 250..290); its 8-pixel cells scaled to 10: white top-left cell.
    EXPECT_TRUE(PixelAt(s, 14, 286).Near(255, 255, 255, 20)) << PixelAt(s, 14, 286);
    EXPECT_TRUE(PixelAt(s, 24, 286).Near(0, 0, 0, 20)) << PixelAt(s, 24, 286);
    EXPECT_TRUE(PixelAt(s, 24, 276).Near(255, 255, 255, 20)) << PixelAt(s, 24, 276);
    EXPECT_TRUE(PixelAt(s, 80, 270).Near(255, 255, 0)) << PixelAt(s, 80, 270);
    // A picture path that climbs out of the resources is not read: a plain panel.
    EXPECT_TRUE(PixelAt(s, 114, 286).Near(0, 255, 255)) << PixelAt(s, 114, 286);
    EXPECT_TRUE(PixelAt(s, 124, 286).Near(0, 255, 255)) << PixelAt(s, 124, 286);
}

TEST_F(Frame, TextIsDrawnInItsColourWhereItsAlignmentPutsIt) {
    SDL_Surface* s = renderer->Draw();
    // Labels span x 10..390 on y 130..170; "Left" hugs the left edge and "Right" the right one.
    auto whiteIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 130; y < 170; ++y)
            for (int x = x0; x < x1; ++x) n += PixelAt(s, x, y).Near(255, 255, 255, 30);
        return n;
    };
    EXPECT_GT(whiteIn(10, 80), 40);
    EXPECT_GT(whiteIn(310, 390), 40);
    EXPECT_EQ(whiteIn(120, 280), 0) << "nothing in the middle";
    EXPECT_EQ(whiteIn(0, 9), 0) << "nothing left of the rectangle";
}

TEST_F(Frame, RichLabelShowsItsMaterialsOutlineAndUnderlayAndTheirChangesShow) {
    SDL_Surface* s = renderer->Draw();
    Keep(s, "swatches");
    EXPECT_GT(Count(s, "outlined", 255, 255, 255), 100) << "face";
    EXPECT_GT(Count(s, "outlined", 255, 0, 255), 100) << "outline";
    EXPECT_GT(Count(s, "outlined", 0, 255, 255), 50) << "underlay";
    // The outline rings the face as wide on every side; the underlay lies right of and below them
    // (offset x 1, y -1).
    Box face = Bounds(s, "outlined", 255, 255, 255), ring = Bounds(s, "outlined", 255, 0, 255);
    Box under = Bounds(s, "outlined", 0, 255, 255);
    EXPECT_GE(face.x0 - ring.x0, 2);
    EXPECT_NEAR(face.x0 - ring.x0, ring.x1 - face.x1, 1);
    EXPECT_NEAR(face.y0 - ring.y0, ring.y1 - face.y1, 1);
    EXPECT_NEAR(face.x0 - ring.x0, face.y0 - ring.y0, 1);
    EXPECT_GT(under.x1, ring.x1 + 2);
    EXPECT_LT(under.y0, ring.y0 - 2);

    // A colour change on the label's own material shows in the next frame; the shared one is untouched.
    auto* label = NodePath::FindComponent<RichLabel>(top, "outlined");
    label->material()->SetColor("_OutlineColor", Color{1, 1, 0, 1});
    label->material()->DisableKeyword("UNDERLAY_ON");
    s = renderer->Draw();
    EXPECT_EQ(Count(s, "outlined", 255, 0, 255), 0);
    EXPECT_GT(Count(s, "outlined", 255, 255, 0), 100);
    EXPECT_EQ(Count(s, "outlined", 0, 255, 255, 20), 0);
    EXPECT_TRUE(label->sharedMaterial()->IsKeywordEnabled("UNDERLAY_ON"));
}

TEST_F(Frame, AHalfTransparentShadeDarkensWhatLiesUnder) {
    NodePath::Find(top, "shade")->SetActive(true);
    SDL_Surface* s = renderer->Draw();
    EXPECT_TRUE(PixelAt(s, 200, 200).Near(0x10, 0x20, 0x40, 3)) << PixelAt(s, 200, 200);
    EXPECT_TRUE(PixelAt(s, 35, 30).Near(128, 0, 0, 3)) << PixelAt(s, 35, 30);
}

TEST_F(Frame, TheFrameHasTheScreensSizeAndTheLayoutScalesWithIt) {
    Screen::SetSize(800, 600);
    Frames(1, 0.02);
    SDL_Surface* s = renderer->Draw();
    ASSERT_EQ(s->w, 800);
    ASSERT_EQ(s->h, 600);
    EXPECT_TRUE(PixelAt(s, 115, 95).Near(255, 0, 0)) << "red now at (20..120, 20..100)";
    EXPECT_TRUE(PixelAt(s, 125, 60).Near(0x20, 0x40, 0x80));
}

TEST_F(Frame, NothingInactiveOrUnderNoCanvasIsDrawn) {
    NodePath::Find(top, "red")->SetActive(false);
    SDL_Surface* s = renderer->Draw();
    EXPECT_TRUE(PixelAt(s, 35, 30).Near(0x20, 0x40, 0x80));
    top->SetActive(false);
    s = renderer->Draw();
    EXPECT_TRUE(PixelAt(s, 200, 250).Near(13, 13, 13, 2))
        << "only the clear colour: " << PixelAt(s, 200, 250);
}

TEST_F(Frame, PngFilesHoldTheFramesPixels) {
    SDL_Surface* s = renderer->Draw();
    auto dir = std::filesystem::temp_directory_path() / ("render-png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = (dir / "frame.png").string();
    PngFile::Write(s, file);
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    SDL_Surface* back = PngFile::Read(file);
    ASSERT_EQ(back->w, 400);
    ASSERT_EQ(back->h, 300);
    for (auto [x, y] : {std::pair{35, 30}, {340, 60}, {14, 286}, {200, 250}}) {
        Pixel a = PixelAt(s, x, y), b = PixelAt(back, x, y);
        EXPECT_TRUE(b.Near(a.r, a.g, a.b, 0)) << x << "," << y << ": " << a << " vs " << b;
        EXPECT_EQ(b.a, 255);
    }
    SDL_FreeSurface(back);

    EXPECT_THROW(PngFile::Write(s, (dir / "no-such-folder" / "x.png").string()), std::runtime_error);
    std::ofstream(dir / "not.png") << "not a picture";
    EXPECT_THROW(PngFile::Read((dir / "not.png").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

}  // namespace
