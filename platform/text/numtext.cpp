#include "platform/text/numtext.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "platform/text/utf8.h"

namespace pelta::text {

namespace {
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale for the lifetime of the guard.
class CLocaleGuard {
public:
    CLocaleGuard() : previous_(uselocale(cLocale())) {}
    ~CLocaleGuard() { uselocale(previous_); }
    CLocaleGuard(const CLocaleGuard&) = delete;
    CLocaleGuard& operator=(const CLocaleGuard&) = delete;

private:
    locale_t previous_;
};
} // namespace

std::string formatC(const char* format, ...) {
    CLocaleGuard guard;
    char buffer[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(n));
    } else {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, copy);
    }
    va_end(copy);
    return out;
}

double parseDouble(std::string_view text, std::size_t* consumed) {
    // strtod needs a terminated string.
    std::string copy(text);
    char* end = nullptr;
    const double v = strtod_l(copy.c_str(), &end, cLocale());
    const std::size_t n = static_cast<std::size_t>(end - copy.c_str());
    if (consumed)
        *consumed = n;
    return n == 0 ? 0.0 : v;
}

long parseLong(std::string_view text, std::size_t* consumed) {
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(copy.c_str(), &end, 10);
    const std::size_t n = static_cast<std::size_t>(end - copy.c_str());
    if (consumed)
        *consumed = n;
    return n == 0 ? 0 : v;
}

std::optional<double> parseWholeDouble(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    std::size_t used = 0;
    const double v = parseDouble(text, &used);
    if (used != text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long> parseWholeLong(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.find_first_not_of("0123456789+-") != std::string_view::npos)
        return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(copy.c_str(), &end, 10);
    if (errno == ERANGE || static_cast<std::size_t>(end - copy.c_str()) != copy.size())
        return std::nullopt;
    return v;
}

namespace {

// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

int roundHalfAway(double value) {
    int r = static_cast<int>(value);
    if (r - value >= 0.5 && value < 0)
        --r;
    if (value - r >= 0.5 && value >= 0)
        ++r;
    return r;
}

double roundToSevenDigits(double value) {
    // Infinities and NaN would not survive the text round trip unchanged.
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // The text round trip costs a formatting and a parse; most values take
    // the same result by arithmetic: the seven digits m as a whole number,
    // then m divided (or multiplied) by an exact power of ten, which rounds
    // once as the parse does. Values near a halfway point of the seventh digit
    // and far exponents still go through the text.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-15 && magnitude < 1e15) {
        // The decimal exponent from the binary one b (2^b <= magnitude < 2^(b+1)):
        // floor(b·log10 2) (1233/4096 for log10 2 holds over this range) or one
        // more, which a scaled value of 10^7 or more shows.
        const int binaryExponent =
            static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
        const int lower = (binaryExponent * 1233) >> 12;
        const auto scale = [magnitude](int shift) {
            return shift >= 0 ? magnitude * kExactPowersOfTen[shift] : magnitude / kExactPowersOfTen[-shift];
        };
        int shift = 6 - lower;
        double scaled = scale(shift);
        if (scaled >= 1e7)
            scaled = scale(--shift);
        if (scaled >= 1e6 && scaled < 1e7) {
            const double whole = static_cast<double>(static_cast<std::int64_t>(scaled)); // floor: positive
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 1e-6) {
                const double digits = fraction > 0.5 ? whole + 1.0 : whole;
                const double rounded =
                    shift >= 0 ? digits / kExactPowersOfTen[shift] : digits * kExactPowersOfTen[-shift];
                return value < 0.0 ? -rounded : rounded;
            }
        }
    }
    return parseDouble(formatC("%.7g", value));
}

std::string formatGcvt(double value, int digits) {
    std::string out = formatC("%.*g", digits, value);
    if (!std::isfinite(value) || out.find('.') != std::string::npos)
        return out;
    const std::size_t e = out.find('e');
    out.insert(e == std::string::npos ? out.size() : e, ".");
    return out;
}

void pinNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace pelta::text
