#pragma once
// Readers of the value forms that layouts and materials share. Each throws RecordError with a
// short description when the value has the wrong form.
//   colour:  [r, g, b] or [r, g, b, a] with channels 0..1, or "#RRGGBB" / "#RRGGBBAA"
//   Vector2: [x, y];  Vector3: [x, y, z] (a single number z for angles is read by the caller)
#include <string>

#include "platform/engine/Color.h"
#include "platform/engine/Record.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

class UIJson {
  public:
    static Color ReadColor(const Json& j);
    static Vector2 ReadVector2(const Json& j);
    static Vector3 ReadVector3(const Json& j);
    static float ReadFloat(const Json& j);
    static bool ReadBool(const Json& j);
    static std::string ReadString(const Json& j);
};

}  // namespace Engine::UI
