/*
 * Expands format strings such as "{0,6:F1}" and turns single values into text by standard or
 * custom numeric layouts. Format parses each item and passes its argument to FormatValue, which
 * wraps numbers in a Number; FormatNumber then tries StandardFormat and, when that declines,
 * CustomFormat. Both convert the number to a Decimal, a string of digits with a movable point, so
 * scaling and rounding work on decimal digits and the sign is added last. Malformed input throws
 * FormatError, and nothing is kept between calls.
 */
#include "libbase/DebugFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/engine/Utf8.h"

namespace Qor::Utils {
namespace {

// A non-negative decimal number: 0.<digits> x 10^point (digits without leading zeros; empty is 0).
struct Decimal {
    std::string digits;
    int point = 0;
    // The sign is kept apart from the digits, so rounding sees only the magnitude and works alike
    // on both sides of zero.
    bool negative = false;

    bool IsZero() const {
        for (char c : digits)
            if (c != '0') return false;
        return true;
    }
    // Brings the digits to one form per value. Each leading zero removed lowers point by one,
    // while trailing zeros go without a change because point counts from the front: "0050" with
    // point 4 becomes "5" with point 2, still 50. Zero ends as empty digits with point 0, which
    // General and Scientific test for.
    void Normalize() {
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') lead++;
        digits.erase(0, lead);
        point -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) point = 0;
    }
    // Keeps `frac` digits after the decimal point, rounding half away from zero.
    void RoundFraction(int frac) { RoundAtIndex(point + frac); }
    // Keeps `sig` significant digits, rounding half away from zero.
    void RoundSignificant(int sig) { RoundAtIndex(sig); }
    // keep is the index of the first digit to drop, and that digit alone decides the direction.
    void RoundAtIndex(int keep) {
        if (keep >= static_cast<int>(digits.size())) return;
        // The first kept place lies more than one position above the leading digit, so the value
        // is under a tenth of that place and becomes zero: 0.009 to one decimal has point -2 and
        // keep -1.
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0)
                digits[i]++;
            else {
                // Every kept digit was a 9, or none was kept, so the carry needs a new leading
                // digit and point moves with it. 9.96 to one decimal turns "99" into "00", then
                // "100" with point 2, which is 10. 0.5 to no decimals keeps nothing and becomes
                // "1" with point 1.
                digits.insert(digits.begin(), '1');
                point++;
            }
        }
        Normalize();
    }
    std::string IntegerPart() const {  // "" when below one
        std::string s;
        // Normalize has stripped trailing zeros, so places beyond the stored digits are filled in
        // again: "5" with point 3 gives "500".
        for (int i = 0; i < point; i++) s += i < static_cast<int>(digits.size()) ? digits[i] : '0';
        return s;
    }
    // Cuts at n digits without rounding, so callers round first. A negative index stands for a
    // zero between the decimal point and the first digit: "5" with point -1 and n 2 gives "05",
    // for 0.05.
    std::string FractionPart(int n) const {
        std::string s;
        for (int i = 0; i < n; i++) {
            int idx = point + i;
            s += (idx >= 0 && idx < static_cast<int>(digits.size())) ? digits[idx] : '0';
        }
        return s;
    }
};

Decimal FromScientific(const char* text, bool negative) {
    // text like "1.2345e+02"
    Decimal d;
    d.negative = negative;
    const char* p = text;
    std::string digits;
    while (*p && *p != 'e' && *p != 'E') {
        // Only digits are collected, so whatever character the C library's locale uses as decimal
        // separator is skipped.
        if (*p >= '0' && *p <= '9') digits += *p;
        p++;
    }
    int exp = 0;
    if (*p) exp = std::atoi(p + 1);
    d.digits = digits;
    // Scientific text has one digit before its point, whereas Decimal has none, hence the extra
    // one: "1.2345e+02" gives "12345" with point 3, that is 123.45.
    d.point = exp + 1;
    d.Normalize();
    return d;
}

Decimal FromDouble(double v, int significant) {
    char buf[128];
    // The precision of %e counts the digits after the first one, so one less than the wanted
    // number of significant digits is passed.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
    return FromScientific(buf, std::signbit(v));
}

Decimal FromInteger(unsigned long long mag, bool negative) {
    Decimal d;
    d.digits = std::to_string(mag);
    d.point = static_cast<int>(d.digits.size());
    d.negative = negative;
    d.Normalize();
    return d;
}

// Takes bare digits without a sign. A comma follows a digit when a multiple of three digits
// remains: in 1234567 that is after the 1 (six left) and after the 4 (three left).
std::string Group(const std::string& intDigits) {
    std::string out;
    int n = static_cast<int>(intDigits.size());
    for (int i = 0; i < n; i++) {
        out += intDigits[i];
        int rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0) out += ',';
    }
    return out;
}

std::string Fixed(const Decimal& d, int frac, bool group) {
    std::string ip = d.IntegerPart();
    if (ip.empty()) ip = "0";
    if (group) ip = Group(ip);
    std::string s = ip;
    if (frac > 0) s += "." + d.FractionPart(frac);
    return s;
}

// The sign is always written, and the number is padded to minDigits: 5 with three digits gives
// "E+005".
std::string ExponentText(int e, int minDigits, bool upper) {
    std::string s(1, upper ? 'E' : 'e');
    s += e < 0 ? '-' : '+';
    std::string n = std::to_string(std::abs(e));
    while (static_cast<int>(n.size()) < minDigits) n = "0" + n;
    return s + n;
}

// d.ddd E+xx with `frac` digits after the point (d is already rounded to frac+1 digits).
std::string Scientific(const Decimal& d, int frac, int expDigits, bool upper, bool trimZeros) {
    std::string digits = d.digits.empty() ? "0" : d.digits;
    int exp = d.digits.empty() ? 0 : d.point - 1;
    while (static_cast<int>(digits.size()) < frac + 1) digits += '0';
    std::string mant(1, digits[0]);
    std::string rest = digits.substr(1, frac);
    if (trimZeros)
        while (!rest.empty() && rest.back() == '0') rest.pop_back();
    if (!rest.empty()) mant += "." + rest;
    return mant + ExponentText(exp, expDigits, upper);
}

// The general form: fixed notation unless the exponent is at least `sciFrom` or below -4.
std::string General(Decimal d, int sciFrom, bool upper) {
    if (d.digits.empty()) return "0";
    int exp = d.point - 1;
    // An exponent of -4 is still fixed and -5 is not: 0.0001 stays as it is, while 0.00001 becomes
    // "1E-05".
    if (exp >= sciFrom || exp < -4)
        return Scientific(d, static_cast<int>(d.digits.size()) - 1, 2, upper, true);
    std::string ip = d.IntegerPart();
    if (ip.empty()) ip = "0";
    // The digits right of the point: "12345" with point 3 leaves two, and a negative point adds
    // the zeros that follow it, so "1" with point -3 gives four, "0001".
    int fracLen = static_cast<int>(d.digits.size()) - d.point;
    if (fracLen > 0) ip += "." + d.FractionPart(fracLen);
    return ip;
}

// A zero as written (negative zero, or a negative number rounded to zero) carries no sign, in every
// format: a "-0.00" in a log line would say there was something below zero.
bool ShowsMinus(const Decimal& d) {
    return d.negative && !d.IsZero();
}

std::string SignWith(const Decimal& d, std::string body) {
    return ShowsMinus(d) ? "-" + body : body;
}

// Writes the shortest digits that read back as the same value. A float is converted as a float,
// since as a double 0.1f would show the extra digits of its widened value.
std::string ShortestDouble(double v, bool isFloat) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // to_chars writes no terminator, while FromScientific reads up to a zero byte, so one is
    // stored at the returned end.
    auto r = isFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(std::fabs(v)),
                                     std::chars_format::scientific)
                     : std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    *r.ptr = 0;
    Decimal d = FromScientific(buf, std::signbit(v));
    // Scientific only when the exponent reaches the larger of the digit count and 15 (7 for float),
    // so every digit of a shortest form up to 17 (9) digits long still shows in fixed notation.
    int sciFrom = std::max(static_cast<int>(d.digits.size()), isFloat ? 7 : 15);
    std::string s = General(d, sciFrom, true);
    return SignWith(d, s);
}

// One numeric argument in a common shape. With integer set, i or u holds the value, as isUnsigned
// says; otherwise d does, a float being widened into it.
struct Number {
    bool integer = false;
    bool isFloat = false;
    bool isUnsigned = false;
    long long i = 0;
    unsigned long long u = 0;
    // Width of a signed integer's own type; the hexadecimal format uses it to cut off sign
    // extension.
    int bits = 64;
    double d = 0;

    Decimal ToDecimal(int significant) const {
        if (integer) {
            if (isUnsigned) return FromInteger(u, false);
            // Negated in unsigned arithmetic, because the lowest long long has no positive
            // counterpart and negating it directly would overflow.
            unsigned long long mag =
                i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
            return FromInteger(mag, i < 0);
        }
        return FromDouble(d, significant);
    }
};

// Reads the digits after the format letter. It returns def when there are none, and -1 when
// something else follows or the value passes 999, a bound that also keeps p from overflowing.
int ParsePrecision(const std::string& layout, int def) {
    if (layout.size() <= 1) return def;
    int p = 0;
    for (std::size_t k = 1; k < layout.size(); k++) {
        if (layout[k] < '0' || layout[k] > '9') return -1;
        p = p * 10 + (layout[k] - '0');
        if (p > 999) return -1;
    }
    return p;
}

// Returns false when the layout is not a letter with an optional precision, so that the caller
// tries it as a custom format. A lone letter outside the supported set throws instead of being
// shown as text.
bool StandardFormat(const Number& n, const std::string& layout, std::string& out) {
    if (layout.empty()) return false;
    char c = layout[0];
    char uc = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    int prec = ParsePrecision(layout, -2);
    if (prec == -1) return false;  // letters followed by other text: a custom format
    bool has = prec != -2;
    // Significant digits requested from a floating-point value, enough to round near its stored
    // value instead of its short form. The double 1.005 lies slightly below that, so "F2" gives
    // 1.00.
    const int exact = 40;
    switch (uc) {
        case 'D': {
            if (!n.integer) throw FormatError("Format specifier was invalid.");
            Decimal d = n.ToDecimal(exact);
            std::string s = d.IntegerPart();
            // The zeros go in before the sign, so the precision counts digits only: -5 with "D3"
            // gives "-005".
            if (s.empty()) s = "0";
            while (has && static_cast<int>(s.size()) < prec) s = "0" + s;
            out = SignWith(d, s);
            return true;
        }
        case 'X': {
            if (!n.integer) throw FormatError("Format specifier was invalid.");
            unsigned long long v = n.isUnsigned ? n.u : static_cast<unsigned long long>(n.i);
            // The value was widened to 64 bits, so a negative one is cut back to its own width: -1
            // with 32 bits gives FFFFFFFF. At 64 bits the shift would be undefined, hence the
            // test.
            if (!n.isUnsigned && n.bits < 64) v &= (1ULL << n.bits) - 1;
            char buf[32];
            std::snprintf(buf, sizeof buf, c == 'X' ? "%llX" : "%llx", v);
            std::string s = buf;
            while (has && static_cast<int>(s.size()) < prec) s = "0" + s;
            out = s;
            return true;
        }
        case 'F':
        case 'N': {
            int p = has ? prec : 2;
            Decimal d = n.ToDecimal(exact);
            d.RoundFraction(p);
            out = SignWith(d, Fixed(d, p, uc == 'N'));
            return true;
        }
        case 'P': {
            int p = has ? prec : 2;
            Decimal d = n.ToDecimal(exact);
            d.point += 2;
            d.RoundFraction(p);
            out = SignWith(d, Fixed(d, p, true) + " %");
            return true;
        }
        case 'C': {
            int p = has ? prec : 2;
            Decimal d = n.ToDecimal(exact);
            d.RoundFraction(p);
            // The invariant culture writes a negative amount in parentheses: (¤1.50).
            std::string amount = "\u00A4" + Fixed(d, p, true);
            out = ShowsMinus(d) ? "(" + amount + ")" : amount;
            return true;
        }
        case 'E': {
            int p = has ? prec : 6;
            Decimal d = n.ToDecimal(exact);
            // One digit stands before the point, so p + 1 are kept: 12345.678 with "E2" is rounded
            // to "123" and shown as 1.23E+004.
            d.RoundSignificant(p + 1);
            out = SignWith(d, Scientific(d, p, 3, c == 'E', false));
            return true;
        }
        case 'G':
        case 'R': {
            // The round-trip form exists for floating-point numbers only.
            if (uc == 'R' && n.integer) throw FormatError("Format specifier was invalid.");
            if (!n.integer && (uc == 'R' || !has || prec == 0)) {
                out = ShortestDouble(n.d, n.isFloat);
                return true;
            }
            Decimal d = n.ToDecimal(exact);
            if (n.integer && !has) {
                // No 64-bit integer reaches an exponent of 1000, so an integer without a precision
                // always shows in full.
                out = SignWith(d, General(d, 1000, c == 'G'));
                return true;
            }
            if (has && prec > 0) d.RoundSignificant(prec);
            // The precision is also the exponent at which scientific notation starts: 12345 with
            // "G3" is rounded to "123", its exponent 4 is not below 3, and the result is 1.23E+04.
            out = SignWith(d, General(d, has && prec > 0 ? prec : 15, c == 'G' || c == 'R'));
            return true;
        }
        default:
            throw FormatError("Format specifier was invalid.");
    }
}

// ---- custom numeric formats ------------------------------------------------------------------
enum class Tok { Zero, Hash, Point, Comma, Percent, PerMille, Exponent, Literal };
struct Token {
    Tok kind;
    std::string text;   // Literal: the text; Exponent: "E" or "e"
    bool plus = false;  // Exponent: "E+" shows the sign of a positive exponent too
    int expDigits = 0;  // Exponent: the least number of exponent digits
};

// Splits at semicolons outside quotes and escapes. Quotes and backslashes stay in the sections,
// because Tokenize has to see them again to tell text from placeholders. The result has at least
// one section, even if empty.
std::vector<std::string> SplitSections(const std::string& f) {
    std::vector<std::string> secs(1);
    char quote = 0;
    for (std::size_t i = 0; i < f.size(); i++) {
        char ch = f[i];
        if (quote) {
            if (ch == quote) quote = 0;
            secs.back() += ch;
        } else if (ch == '\\' && i + 1 < f.size()) {
            secs.back() += ch;
            secs.back() += f[++i];
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            secs.back() += ch;
        } else if (ch == ';') {
            secs.emplace_back();
        } else {
            secs.back() += ch;
        }
    }
    return secs;
}

std::vector<Token> Tokenize(const std::string& f) {
    std::vector<Token> t;
    for (std::size_t i = 0; i < f.size(); i++) {
        char ch = f[i];
        switch (ch) {
            case '0':
                t.push_back({Tok::Zero, {}});
                break;
            case '#':
                t.push_back({Tok::Hash, {}});
                break;
            case '.':
                t.push_back({Tok::Point, {}});
                break;
            case ',':
                t.push_back({Tok::Comma, {}});
                break;
            case '%':
                t.push_back({Tok::Percent, {}});
                break;
            case 'E':
            case 'e': {
                // An exponent is E or e, an optional sign and at least one 0; anything else is text.
                std::size_t k = i + 1;
                bool sign = k < f.size() && (f[k] == '+' || f[k] == '-');
                if (sign) ++k;
                if (k >= f.size() || f[k] != '0') {
                    t.push_back({Tok::Literal, std::string(1, ch)});
                    break;
                }
                Token e{Tok::Exponent, std::string(1, ch)};
                e.plus = sign && f[i + 1] == '+';
                while (k < f.size() && f[k] == '0') {
                    ++e.expDigits;
                    ++k;
                }
                t.push_back(e);
                // The loop's own increment then lands on the first character after the exponent's
                // zeros.
                i = k - 1;
                break;
            }
            case '\\':
                if (i + 1 < f.size()) t.push_back({Tok::Literal, std::string(1, f[++i])});
                break;
            case '\'':
            case '"': {
                std::size_t end = f.find(ch, i + 1);
                // An unclosed quote takes the rest of the section as text.
                if (end == std::string::npos) end = f.size();
                t.push_back({Tok::Literal, f.substr(i + 1, end - i - 1)});
                i = end;
                break;
            }
            default:
                if (f.compare(i, 3, "\u2030") == 0) {
                    t.push_back({Tok::PerMille, {}});
                    i += 2;
                } else {
                    // Text is copied byte by byte, so a multi-byte character passes through as
                    // several literals in a row.
                    t.push_back({Tok::Literal, std::string(1, ch)});
                }
        }
    }
    return t;
}

bool IsDigitTok(const Token& t) {
    return t.kind == Tok::Zero || t.kind == Tok::Hash;
}

struct SectionText {
    std::string text;
    bool roundedToZero = false;  // the number was not zero but is once rounded to this section
};

// Formats d by one section in two passes. The first counts placeholders, scales and rounds; the
// second walks the tokens again and writes digits in their places. For 1234.5 with "#,##0.00"
// there are four integer places, at least one integer digit, two fixed decimals and grouping,
// which gives 1,234.50.
SectionText CustomSection(Decimal d, const std::string& section, bool writeSign) {
    auto toks = Tokenize(section);
    // The digits end at the exponent; what follows it may only be text.
    int expAt = -1;
    for (int k = 0; k < static_cast<int>(toks.size()); k++)
        if (toks[k].kind == Tok::Exponent) {
            expAt = k;
            break;
        }
    const int digitEnd = expAt < 0 ? static_cast<int>(toks.size()) : expAt;
    for (int k = expAt + 1; expAt >= 0 && k < static_cast<int>(toks.size()); k++)
        if (toks[k].kind != Tok::Literal && toks[k].kind != Tok::Percent && toks[k].kind != Tok::PerMille)
            throw FormatError("Format specifier was invalid.");
    int pointAt = -1;
    for (int k = 0; k < digitEnd; k++)
        if (toks[k].kind == Tok::Point) {
            pointAt = k;
            break;
        }
    int intEnd = pointAt < 0 ? digitEnd : pointAt;
    int nInt = 0, minInt = 0, firstZero = -1;
    int lastIntDigit = -1, firstIntDigit = -1;
    for (int k = 0; k < intEnd; k++) {
        if (!IsDigitTok(toks[k])) continue;
        if (firstIntDigit < 0) firstIntDigit = k;
        lastIntDigit = k;
        if (toks[k].kind == Tok::Zero && firstZero < 0) firstZero = nInt;
        nInt++;
    }
    // From the first 0 on, every integer place must be filled, a later # included: "0##" shows 5
    // as 005.
    if (firstZero >= 0) minInt = nInt - firstZero;
    int maxFrac = 0, minFrac = 0;
    if (pointAt >= 0) {
        for (int k = pointAt + 1; k < digitEnd; k++) {
            if (!IsDigitTok(toks[k])) continue;
            maxFrac++;
            // The last 0 sets the least number of decimals, whatever precedes it: with "0.#0#" the
            // value 1.5 shows as 1.50.
            if (toks[k].kind == Tok::Zero) minFrac = maxFrac;
        }
    }
    bool group = false;
    int scaleDown = 0;
    for (int k = 0; k < intEnd; k++) {
        if (toks[k].kind != Tok::Comma) continue;
        // A comma groups thousands only between two integer placeholders.
        if (k > firstIntDigit && k < lastIntDigit && firstIntDigit >= 0) group = true;
    }
    // Commas right after the last integer digit scale the number down by 1000 each.
    for (int k = lastIntDigit + 1; lastIntDigit >= 0 && k < intEnd && toks[k].kind == Tok::Comma; k++)
        scaleDown++;
    for (auto& t : toks) {
        // Only unquoted signs count, since quoted or escaped ones became literals; each one shifts
        // the point again.
        if (t.kind == Tok::Percent) d.point += 2;
        if (t.kind == Tok::PerMille) d.point += 3;
    }
    // With "0,," the value 1234567 goes from point 7 to point 1 and shows as 1.
    d.point -= 3 * scaleDown;
    // A zero has no digits, and a shifted point would make IntegerPart fill it up with extra
    // zeros.
    if (d.digits.empty()) d.point = 0;
    const bool wasZero = d.IsZero();
    int exponent = 0;
    if (expAt >= 0) {
        // Scientific: as many significant digits as there are placeholders, nInt of them before the
        // point; the exponent takes up the rest of the scale.
        if (nInt + maxFrac == 0) throw FormatError("Format specifier was invalid.");
        d.RoundSignificant(nInt + maxFrac);
        if (!d.IsZero()) {
            // Taken after rounding, which may have carried into a new digit: 9.996 with "0.00E+00"
            // rounds to 10, so its exponent is 1 and the text is 1.00E+01. The value 12345 has
            // point 5 and one integer place, which gives 1.23E+04.
            exponent = d.point - nInt;
            d.point = nInt;
        }
    } else {
        d.RoundFraction(maxFrac);
    }

    std::string intDigits = d.IntegerPart();
    // A scientific zero still shows its mantissa's first digit, as the platform does: 0E+0, not E+0.
    if (expAt >= 0 && intDigits.empty() && nInt > 0) intDigits = "0";
    while (static_cast<int>(intDigits.size()) < minInt) intDigits = "0" + intDigits;
    std::string frac = d.FractionPart(maxFrac);
    while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();

    std::string out;
    // Tested after rounding, so a negative number that became zero gets no sign.
    if (writeSign && ShowsMinus(d)) out += '-';
    int L = static_cast<int>(intDigits.size());
    int k = 0, fk = 0;
    auto emitInt = [&](int pos) {
        out += intDigits[pos];
        int rest = L - pos - 1;
        if (group && rest > 0 && rest % 3 == 0) out += ',';
    };
    for (int t = 0; t < static_cast<int>(toks.size()); t++) {
        const auto& tok = toks[t];
        bool inInt = t < intEnd;
        switch (tok.kind) {
            case Tok::Zero:
            case Tok::Hash:
                if (inInt) {
                    // The first integer placeholder also writes the digits that exceed the
                    // placeholders, so none is lost: "0" shows 1234 in full.
                    if (k == 0)
                        for (int pos = 0; pos < L - nInt; pos++) emitInt(pos);
                    // Digits are aligned to the right of the placeholders, and pos is negative
                    // where the number is too short. "####" skips two places for 12, and "00-00"
                    // shows 1234 as 12-34.
                    int pos = L - nInt + k;
                    if (pos >= 0) emitInt(pos);
                    k++;
                } else {
                    if (fk < static_cast<int>(frac.size())) out += frac[fk];
                    fk++;
                }
                break;
            case Tok::Point:
                // The point goes when no decimals are left: "0.##" shows 3 as 3.
                if (!frac.empty()) out += '.';
                break;
            case Tok::Comma:
                break;
            case Tok::Percent:
                out += '%';
                break;
            case Tok::PerMille:
                out += "\u2030";
                break;
            case Tok::Exponent: {
                std::string digits = std::to_string(std::abs(exponent));
                while (static_cast<int>(digits.size()) < tok.expDigits) digits = "0" + digits;
                out += tok.text;
                if (exponent < 0)
                    out += '-';
                else if (tok.plus)
                    out += '+';
                out += digits;
                break;
            }
            case Tok::Literal:
                out += tok.text;
                break;
        }
    }
    return {out, !wasZero && d.IsZero()};
}

std::string CustomFormat(const Number& n, const std::string& layout) {
    auto secs = SplitSections(layout);
    // Custom formats see 15 significant digits of a double and 7 of a float.
    Decimal d = n.ToDecimal(n.isFloat ? 7 : 15);
    // Section 0 is for positive numbers, 1 for negative and 2 for zero; a missing or empty one
    // falls back to section 0, which alone writes the minus sign. A number that rounds to zero in
    // its section is written by the zero section instead, as a zero.
    auto find = [&](std::size_t which) -> std::size_t {
        return which < secs.size() && !secs[which].empty() ? which : 0;
    };
    // Zero is tested before the sign, so a negative zero takes the zero section too.
    std::size_t section = find(d.IsZero() ? 2 : d.negative ? 1 : 0);
    Decimal shown = d;
    if (section != 0) shown.negative = false;
    SectionText first = CustomSection(shown, secs[section], section == 0);
    // A second pass is needed only if another section handles zero. With "0.0;(0.0);nil" the value
    // -0.01 starts in the negative section, rounds to zero there and comes out as nil.
    if (!first.roundedToZero || find(2) == section) return first.text;
    Decimal zero;
    zero.negative = d.negative;
    return CustomSection(zero, secs[find(2)], find(2) == 0).text;
}

// An empty layout gives plain integer digits or the shortest floating-point form. StandardFormat
// comes first, so a lone letter is never taken as custom text.
std::string FormatNumber(const Number& n, const std::string& layout) {
    if (layout.empty()) {
        if (n.integer) return n.isUnsigned ? std::to_string(n.u) : std::to_string(n.i);
        return ShortestDouble(n.d, n.isFloat);
    }
    std::string out;
    if (StandardFormat(n, layout, out)) return out;
    return CustomFormat(n, layout);
}

}  // namespace

// Only numbers use the layout; an unset value gives empty text, and booleans and strings come out
// the same under any layout.
std::string DebugFormat::FormatValue(const FormatArg& arg, const std::string& layout) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return "";
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<V, std::string>)
                return v;
            else {
                Number n;
                if constexpr (std::is_same_v<V, FormatArg::Int>) {
                    n.integer = true;
                    n.i = v.v;
                    n.bits = v.bits;
                } else if constexpr (std::is_same_v<V, FormatArg::UInt>) {
                    n.integer = true;
                    n.isUnsigned = true;
                    n.u = v.v;
                } else if constexpr (std::is_same_v<V, float>) {
                    n.d = v;
                    n.isFloat = true;
                } else {
                    n.d = v;
                }
                // Caught before any layout applies, because their printed form holds no digits and
                // FromScientific would turn them into zero.
                if (!n.integer && (std::isnan(n.d) || std::isinf(n.d))) return ShortestDouble(n.d, n.isFloat);
                return FormatNumber(n, layout);
            }
        },
        arg.value);
}

// Copies text through and replaces each {index,alignment:layout} item, with doubled braces
// standing for single ones. For example, "{0,6:F1}" with the double 2.25 formats it as 2.3 and
// pads it on the left to six units.
std::string DebugFormat::Format(const std::string& f, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(f.size() + 16);
    std::size_t i = 0, n = f.size();
    while (i < n) {
        char ch = f[i];
        if (ch == '}') {
            if (i + 1 < n && f[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            throw FormatError("Input string was not in a correct format.");
        }
        if (ch != '{') {
            out += ch;
            i++;
            continue;
        }
        if (i + 1 < n && f[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        i++;
        std::size_t index = 0;
        bool any = false;
        while (i < n && f[i] >= '0' && f[i] <= '9') {
            index = index * 10 + static_cast<std::size_t>(f[i] - '0');
            // Checked at each digit, so a long run of digits is refused before index can overflow.
            if (index >= static_cast<std::size_t>(DebugFormat::kLimit))
                throw FormatError("Input string was not in a correct format.");
            any = true;
            i++;
        }
        if (!any) throw FormatError("Input string was not in a correct format.");
        while (i < n && f[i] == ' ') i++;
        int align = 0;
        if (i < n && f[i] == ',') {
            i++;
            while (i < n && f[i] == ' ') i++;
            bool left = false;
            if (i < n && f[i] == '-') {
                left = true;
                i++;
            }
            bool digits = false;
            while (i < n && f[i] >= '0' && f[i] <= '9') {
                align = align * 10 + (f[i] - '0');
                if (align >= DebugFormat::kLimit)
                    throw FormatError("Input string was not in a correct format.");
                digits = true;
                i++;
            }
            if (!digits) throw FormatError("Input string was not in a correct format.");
            // A negative alignment marks left alignment: the padding then goes after the value.
            if (left) align = -align;
            while (i < n && f[i] == ' ') i++;
        }
        std::string layout;
        if (i < n && f[i] == ':') {
            i++;
            while (i < n) {
                if (f[i] == '}') {
                    // A doubled brace belongs to the layout, and pairs are taken from the left:
                    // "{0:0}}}" has the layout "0}" and shows 5 as "5}".
                    if (i + 1 < n && f[i + 1] == '}') {
                        layout += '}';
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (f[i] == '{') {
                    if (i + 1 < n && f[i + 1] == '{') {
                        layout += '{';
                        i += 2;
                        continue;
                    }
                    throw FormatError("Input string was not in a correct format.");
                }
                layout += f[i++];
            }
        }
        if (i >= n || f[i] != '}') throw FormatError("Input string was not in a correct format.");
        i++;
        // The index is checked once the whole item has been read, so a malformed item reports its
        // format error first.
        if (index >= args.size())
            throw FormatError(
                "Index (zero based) must be greater than or equal to zero and less than the size of the "
                "argument list.");
        std::string v = FormatValue(args[index], layout);
        int width = std::abs(align);
        // Pad to a width in UTF-16 code units, as every length of the system counts.
        std::size_t units = Engine::Utf8::Utf16Length(v);
        if (units < static_cast<std::size_t>(width)) {
            std::string pad(static_cast<std::size_t>(width) - units, ' ');
            v = align < 0 ? v + pad : pad + v;
        }
        out += v;
    }
    return out;
}

}  // namespace Qor::Utils
