/*
 * Converts texts between UTF-8 and Java strings, with a shortcut for plain ASCII and a path
 * through UTF-16 for the rest.
 */
#include "platform/java/JavaString.h"

#include "platform/engine/Utf8.h"
#include "platform/java/JavaError.h"

namespace Java {

LocalRef<jstring> JavaString::ToJava(JNIEnv* env, std::string_view text) {
    jstring s;
    bool ascii = true;
    // The cast matters where char is signed: byte 0xC3 would read as -61 and pass for ASCII. A
    // zero byte also leaves the shortcut, because NewStringUTF stops at the first one.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) {
            ascii = false;
            break;
        }
    if (ascii) {
        // Plain ASCII is the same in modified UTF-8; this path skips a copy for most texts.
        std::string z(text);
        s = env->NewStringUTF(z.c_str());
    } else {
        std::u16string u = Engine::Utf8::ToUtf16(text);
        s = env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
    }
    JavaError::ThrowIfPending(env);
    if (!s) throw JavaError("could not create a Java string");
    return LocalRef<jstring>(env, s);
}

std::optional<std::string> JavaString::ToNative(JNIEnv* env, jstring s) {
    if (!s) return std::nullopt;
    // Counts UTF-16 units, not characters: one emoji outside the basic plane counts as 2.
    jsize len = env->GetStringLength(s);
    std::u16string u(static_cast<size_t>(len), u'\0');
    env->GetStringRegion(s, 0, len, reinterpret_cast<jchar*>(u.data()));
    JavaError::ThrowIfPending(env);
    return Engine::Utf8::FromUtf16(u);
}

}  // namespace Java
