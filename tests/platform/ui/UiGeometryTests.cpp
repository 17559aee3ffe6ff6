// Rectangle geometry: corners, matrices, canvases with a scaler or a camera, screen points.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "tests/platform/ui/UiFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

constexpr float kEps = 1e-3f;

// The type of the first argument picks the overload, which lets callers write the expected value
// as a bare braced list. EXPECT rather than ASSERT reports every wrong axis in one run.
void ExpectNear(Vector2 got, Vector2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kEps) << what << " x";
    EXPECT_NEAR(got.y, want.y, kEps) << what << " y";
}
void ExpectNear(Vector3 got, Vector3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kEps) << what << " x";
    EXPECT_NEAR(got.y, want.y, kEps) << what << " y";
    EXPECT_NEAR(got.z, want.z, kEps) << what << " z";
}

class Geometry : public UiTest {
  protected:
    // A null parent leaves the node at the top of the scene. Anchors, pivot, size and position
    // keep RectTransform's defaults, and several expected values below depend on those defaults.
    RectTransform* Node(const char* name, SceneObject* parent) {
        auto* so = SceneObject::Create(name);
        if (parent) so->SetParent(parent);
        return so->AddComponent<RectTransform>();
    }
    // A root canvas with a full-screen child "root", as the launcher's layouts have them.
    SceneObject* CanvasWithRoot(Canvas** canvas) {
        auto* rt = Node("Canvas", nullptr);
        *canvas = rt->sceneObject()->AddComponent<Canvas>();
        auto* root = Node("root", rt->sceneObject());
        // Anchors on opposite corners with no extra size make the root exactly as large as the
        // canvas, whatever the screen or scale factor. Boxes placed under it are therefore
        // measured from the screen's centre.
        root->anchorMin = {0, 0};
        root->anchorMax = {1, 1};
        root->sizeDelta = {0, 0};
        return root->sceneObject();
    }
};

TEST_F(Geometry, LocalCornersFollowAnchorsPivotAndSizeInOrderBottomLeftTopLeftTopRightBottomRight) {
    auto* parent = Node("P", nullptr);
    parent->sizeDelta = {400, 300};
    auto* child = Node("C", parent->sceneObject());
    child->anchorMin = {0, 1};
    child->anchorMax = {1, 1};
    child->pivot = {0, 1};
    // Size is the anchor span times the parent's size plus sizeDelta: the width is 1 * 400 - 40 =
    // 360, the height 0 * 300 + 50 = 50. With the pivot at the top-left, local x runs from 0 to
    // 360 and y from -50 to 0.
    child->sizeDelta = {-40, 50};  // 40 narrower than the parent, 50 high
    auto c = child->GetLocalCorners();
    ExpectNear(c[0], {0, -50}, "bottom-left");
    ExpectNear(c[1], {0, 0}, "top-left");
    ExpectNear(c[2], {360, 0}, "top-right");
    ExpectNear(c[3], {360, -50}, "bottom-right");
    // The pivot (top-left) sits at the parent's top-left corner: (-200, 150) from the parent's centre.
    ExpectNear(child->localPosition(), {-200, 150, 0}, "pivot position");
}

TEST_F(Geometry, ScaledOverlayCanvasCoversTheScreenAndMapsCornersToPixels) {
    Screen::SetSize(720, 1280);
    Canvas* canvas;
    auto* root = CanvasWithRoot(&canvas);
    auto* scaler = canvas->sceneObject()->AddComponent<CanvasScaler>();
    scaler->scaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    scaler->matchWidthOrHeight = 0.5f;
    // 720 / 1080 and 1280 / 1920 are both 2/3, so the blend between width and height gives 2/3 for
    // any match value. The cases further down use a screen where the two ratios differ.
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f / 3, 1e-6);
    ExpectNear(RectTransform::Of(root)->rect().size(), {1080, 1920}, "root in canvas units");

    auto* box = Node("Box", root);
    box->anchoredPosition = {0, 300};
    box->sizeDelta = {600, 200};
    auto world = box->GetWorldCorners();
    // In canvas units the box spans x -300 to 300 and y 200 to 400 around the centre. Times 2/3
    // and moved to the screen's centre (360, 640), the left edge is 360 - 200 = 160 and the top is
    // 640 + 266.7.
    ExpectNear(world[1], {160, 640 + 400 * 2.0f / 3, 0}, "top-left in world = pixels");
    ExpectNear(world[3], {560, 640 + 200 * 2.0f / 3, 0}, "bottom-right");
    auto screen = box->GetScreenCorners();
    ExpectNear(screen[1], world[1].xy(), "overlay: world x, y are the screen point");
    ExpectNear(box->ScreenCenter(), {360, 640 + 300 * 2.0f / 3}, "centre");

    // Anchored to the bottom edge: screen y grows upwards, so the bar's bottom is at 0.
    auto* bar = Node("Bar", root);
    bar->anchorMin = {0, 0};
    bar->anchorMax = {1, 0};
    bar->pivot = {0.5f, 0};
    bar->sizeDelta = {0, 150};
    auto b = bar->GetScreenCorners();
    ExpectNear(b[0], {0, 0}, "bar bottom-left");
    ExpectNear(b[2], {720, 100}, "bar top-right: 150 canvas units are 100 pixels");

    // Matching the width only follows the screen's width.
    scaler->matchWidthOrHeight = 0;
    // Now the width ratio is 1440 / 1080 = 4/3 and the height ratio 1280 / 1920 = 2/3, so the
    // result tells which one was followed. No frame is stepped in between: the factor must be
    // right as soon as a setting or the screen changes.
    Screen::SetSize(1440, 1280);
    EXPECT_NEAR(canvas->scaleFactor(), 4.0f / 3, 1e-6);
    scaler->scaleMode = ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 2;
    EXPECT_EQ(canvas->scaleFactor(), 2);
    // The reference resolution no longer counts: the root is the screen divided by the factor,
    // 1440 / 2 by 1280 / 2.
    ExpectNear(RectTransform::Of(root)->rect().size(), {720, 640}, "constant factor");
}

TEST_F(Geometry, RotationAndScaleTurnCornersAboutThePivot) {
    Screen::SetSize(1000, 1000);
    Canvas* canvas;
    auto* root = CanvasWithRoot(&canvas);
    auto* box = Node("Box", root);
    box->sizeDelta = {200, 100};
    box->localEulerAngles = {0, 0, 90};
    box->localScale = {2, 2, 1};
    auto w = box->GetWorldCorners();
    // Local top-left (-100, 50), scaled (-200, 100), turned a quarter anticlockwise: (-100, -200).
    ExpectNear(w[1], {500 - 100, 500 - 200, 0}, "top-left");
    // A quarter turn anticlockwise takes (x, y) to (-y, x). The bottom-right (100, -50) is scaled
    // to (200, -100) and lands at (100, 200) from the pivot, which sits at the screen's centre.
    // Corners keep their local names after turning, so "bottom-right" is now above "top-left".
    ExpectNear(w[3], {500 + 100, 500 + 200, 0}, "bottom-right");
}

TEST_F(Geometry, CanvasWithACameraStandsInFrontOfItAndProjectsBackToTheSamePixels) {
    Screen::SetSize(1000, 2000);
    struct Case {
        const char* what;
        bool orthographic;
        float worldPerPixel;  // at the canvas's plane distance (100)
    };
    // World units per pixel are the height seen at the canvas plane over the screen height.
    // Orthographic size 5 is half the height, so 10 units; a 90 degree field of view at distance
    // 100 sees 2 * 100 * tan(45) = 200 units.
    for (auto c : {Case{"orthographic", true, 10.0f / 2000}, Case{"perspective", false, 200.0f / 2000}}) {
        // Each case starts from an empty scene, otherwise the first case's images would be
        // collected in the second. The reset also restores the screen size, so it has to be set
        // again afterwards.
        rt.Reset();
        Screen::SetSize(1000, 2000);
        auto* camObj = SceneObject::Create("Camera");
        auto* cam = camObj->AddComponent<Camera>();
        cam->position = {3, 4, -10};
        cam->orthographic = c.orthographic;
        cam->orthographicSize = 5;
        cam->fieldOfView = 90;
        Canvas* canvas;
        auto* root = CanvasWithRoot(&canvas);
        canvas->renderMode = RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = Ref<Camera>(cam);
        auto* box = Node("Box", root);
        box->anchoredPosition = {100, 200};
        box->sizeDelta = {200, 100};

        EXPECT_EQ(canvas->eventCamera(), cam) << c.what;
        auto w = box->GetWorldCorners();
        // Top-left in canvas units from the screen's centre: (0, 250).
        ExpectNear(w[1], {3, 4 + 250 * c.worldPerPixel, 90}, c.what);
        // Projecting the world corner must undo the placement: (0, 250) from the centre (500,
        // 1000) is pixel (500, 1250) under either projection.
        ExpectNear(Canvas::WorldToScreenPoint(cam, w[1]), {500, 1250}, c.what);
        auto s = box->GetScreenCorners();
        // The bottom-right is (200, 150) from the centre, hence (700, 1150).
        ExpectNear(s[3], {700, 1150}, c.what);
        ExpectNear(Canvas::WorldToScreenPoint(nullptr, w[1]), w[1].xy(), "no camera: world x, y");

        // The renderer's walk carries the geometry down the tree; it must agree with each node's own.
        box->localEulerAngles = {0, 0, 30};
        auto* inner = Node("Inner", box->sceneObject());
        inner->anchorMin = {0, 0};
        inner->anchorMax = {1, 0.5f};
        inner->sizeDelta = {-20, 0};
        // Uneven scale below a rotated parent, together with stretched anchors, makes the corners
        // depend on the whole chain of transforms, so a walk that dropped or misordered a step
        // would disagree.
        inner->localScale = {0.5f, 2, 1};
        box->sceneObject()->AddComponent<Image>();
        inner->sceneObject()->AddComponent<Image>();
        auto items = DrawOrder::Collect();
        // Only Box and Inner carry an Image; the canvas and root draw nothing and yield no item.
        // ASSERT leaves the test here, since the loop below would prove little with the wrong
        // items.
        ASSERT_EQ(items.size(), 2u) << c.what;
        for (auto& item : items)
            for (int i = 0; i < 4; i++) {
                ExpectNear(item.screenCorners[i], item.rect->GetScreenCorners()[i], c.what);
                ExpectNear(item.worldCorners[i], item.rect->GetWorldCorners()[i], c.what);
            }
    }
}

TEST_F(Geometry, WorldSpaceCanvasKeepsItsRectangleAndIsSeenThroughItsCamera) {
    Screen::SetSize(1000, 2000);
    auto* cam = SceneObject::Create("Camera")->AddComponent<Camera>();
    cam->position = {0, 0, -10};
    auto* top = Node("World", nullptr);
    top->sizeDelta = {10, 10};
    auto* canvas = top->sceneObject()->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    canvas->worldCamera = Ref<Camera>(cam);
    auto* box = Node("Box", top->sceneObject());
    box->anchoredPosition = {1, 2};
    box->sizeDelta = {2, 2};
    ExpectNear(box->GetWorldCorners()[1], {0, 3, 0}, "world top-left");
    // The camera keeps its default projection, which must show 10 world units over 2000 pixels at
    // this canvas. World (0, 3) is then 3 / 0.005 = 600 pixels above the centre (500, 1000).
    ExpectNear(box->GetScreenCorners()[1], {500, 1600}, "screen top-left: 0.005 world units per pixel");
    EXPECT_EQ(Canvas::FindOn(top->sceneObject()), canvas);
    // FindOn is asked about the canvas's own object, Above about a descendant, and both must reach
    // the same canvas.
    EXPECT_EQ(Canvas::Above(box->sceneObject()), canvas);
}

TEST_F(Geometry, CameraCanvasWithoutACameraFallsBackToTheOverlay) {
    Screen::SetSize(800, 600);
    Canvas* canvas;
    auto* root = CanvasWithRoot(&canvas);
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    auto* box = Node("Box", root);
    EXPECT_EQ(canvas->eventCamera(), nullptr);
    // The box keeps its default size of 100 by 100, so its bottom-left is (400 - 50, 300 - 50) in
    // plain pixels.
    ExpectNear(box->GetScreenCorners()[0], {350, 250}, "bottom-left");
    // A camera that is destroyed reads as none.
    auto* camObj = SceneObject::Create("Camera");
    canvas->worldCamera = Ref<Camera>(camObj->AddComponent<Camera>());
    Object::Destroy(camObj);
    // The camera is checked only after a full frame, so nothing is claimed about what the Ref
    // reads between Destroy and the end of that step.
    rt.Step(0.02);
    EXPECT_EQ(canvas->eventCamera(), nullptr);
    ExpectNear(box->GetScreenCorners()[0], {350, 250}, "bottom-left after the camera went");
}

TEST_F(Geometry, ScreenSizeIsTheDeviceFactsAndResetsWithTheRuntime) {
    // The fixture has just reset the runtime, so these are the defaults that the last reset must
    // bring back.
    int width = Screen::width(), height = Screen::height();
    Screen::SetSize(640, 480);
    // One bad dimension drops the whole call: the height stays 480 and does not become 100.
    Screen::SetSize(0, 100);  // ignored
    Screen::SetDpi(320);
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Screen::height(), 480);
    EXPECT_EQ(Application::device().screenWidth, 640);
    EXPECT_EQ(Application::device().screenDpi, 320);
    // Changing a copy of the current facts and setting it back leaves the other facts, such as the
    // dpi, as they were.
    auto facts = Application::device();
    facts.screenWidth = 1170;
    facts.screenHeight = 2532;
    Application::setDevice(facts);
    EXPECT_EQ(Screen::width(), 1170) << "a host that sets the device facts sets the screen";
    EXPECT_EQ(Screen::height(), 2532);
    rt.Reset();
    EXPECT_EQ(Screen::width(), width);
    EXPECT_EQ(Screen::height(), height);
}

}  // namespace
