/*
 * Replaces purchase token values by scanning raw characters, so a log line with JSON somewhere
 * inside it needs no parsing. Mask finds each key, steps over quote and colon to the value's
 * opening quote, looks for the value's end and writes the mask between; done marks how far the
 * input has been copied. {"purchaseToken":"abc"} becomes {"purchaseToken":"***"}.
 */
#include "PierCommerceOverSea/SecretMask.h"

namespace Pier {
namespace {

constexpr std::string_view kKey = "purchaseToken";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool SecretMask::MayHoldSecret(std::string_view text) {
    return text.find(kKey) != std::string_view::npos;
}

std::string SecretMask::Mask(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
        std::size_t i = at + kKey.size();
        // The key's closing quote (plain or escaped), blanks, the colon, blanks.
        if (i < text.size() && text[i] == '\\') ++i;
        // A mismatch here or below skips this occurrence with done unchanged, so its text goes out
        // with the next copy.
        if (i >= text.size() || text[i] != '"') continue;
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        bool quotedInside = i < text.size() && text[i] == '\\';
        if (quotedInside) ++i;
        if (i >= text.size() || text[i] != '"') continue;
        std::size_t valueStart = ++i;
        // The value ends at its closing quote: an unescaped '"', or '\"' when the JSON is itself
        // quoted inside a text (where the value's own quotes would read \\\").
        std::size_t valueEnd = text.size();
        // Without a closing quote, as in a cut-off line, valueEnd stays at the end of the text and
        // the whole rest is masked.
        while (i < text.size()) {
            if (quotedInside) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    if (text[i + 1] == '"') {
                        valueEnd = i;
                        break;
                    }
                    // A quote within the value reads \\\" here: skipping only two characters would
                    // leave \" and end the value early.
                    i += (text[i + 1] == '\\' && i + 3 < text.size() && text[i + 2] == '\\') ? 4 : 2;
                    continue;
                }
                ++i;
            } else {
                if (text[i] == '\\') {
                    i += 2;
                    continue;
                }
                if (text[i] == '"') {
                    valueEnd = i;
                    break;
                }
                ++i;
            }
        }
        out.append(text.substr(done, valueStart - done));
        out.append(kMask);
        done = valueEnd;
        // The next find starts at at + 1, which is now valueEnd, so key text inside a value is not
        // matched.
        at = valueEnd > at ? valueEnd - 1 : at;
        if (valueEnd >= text.size()) break;
    }
    out.append(text.substr(done < text.size() ? done : text.size()));
    return out;
}

}  // namespace Pier
