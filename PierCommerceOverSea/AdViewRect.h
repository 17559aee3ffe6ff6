#pragma once
// Where a banner or native ad frame sits on the screen, as the platform delegates need it: screen
// coordinates in pixels, growing upwards from the bottom edge. The caller turns its UI rectangle into
// these values (the top-left and bottom-right corners through the element's local-to-world matrix and
// its canvas camera) and gives the scale factor of that canvas. A missing rectangle is std::nullopt.
namespace Pier {

struct AdViewRect {
    float topLeftY = 0;           // screen y of the element's top-left corner
    float bottomRightY = 0;       // screen y of the element's bottom-right corner
    float canvasScaleFactor = 1;  // scale factor of the canvas the element lies under
};

}  // namespace Pier
