/*
 * Saves a font and its colour as entries of one profile section and reads them back, with a single
 * table naming the integer entries for both directions. Each reader first decides from the stored
 * face name whether to go on, then leaves the filling to readFrom. The overloads without a profile
 * argument pass on the running program's profile.
 */
#include "dbaccess/fontprofile.h"

#include "platform/profile/profile.h"

namespace pelta::dbaccess {

namespace {

// Ties an entry name to the int member that holds its value.
struct IntEntry {
    const char* name;
    int FontDescription::*field;
};

// Writing and reading both walk this table, so a new row takes part in both at once, while a
// changed name no longer finds values already stored. The face name is a text and the colour lies
// outside FontDescription, so both are handled apart from it.
constexpr IntEntry intEntries[] = {
    {"Height", &FontDescription::height},
    {"Width", &FontDescription::width},
    {"Escapement", &FontDescription::escapement},
    {"Orientation", &FontDescription::orientation},
    {"Weight", &FontDescription::weight},
    {"Italic", &FontDescription::italic},
    {"Underline", &FontDescription::underline},
    {"StrikeOut", &FontDescription::strikeOut},
    {"CharSet", &FontDescription::charSet},
    {"OutPrecision", &FontDescription::outPrecision},
    {"ClipPrecision", &FontDescription::clipPrecision},
    {"Quality", &FontDescription::quality},
    {"PitchAndFamily", &FontDescription::pitchAndFamily},
};

bool readFrom(profile::Profile& profile, const std::string& section, const std::string& faceName,
              FontDescription& font, ColourRef& colour) {
    // The caller's font and colour are reset before the face name is tested, so a false result
    // from here still leaves defaults behind. Callers that must keep the old values have to return
    // before calling this.
    font = FontDescription{};
    colour = 0;
    font.height = 10;
    font.charSet = 1;
    if (faceName.empty())
        return false;
    font.faceName = faceName;
    // The value already in the field serves as the default: a section holding only FaceName and
    // Height=14 gives height 14, character set 1 and weight 0.
    for (const IntEntry& e : intEntries)
        font.*e.field = profile.getInt(section, e.name, font.*e.field);
    colour = static_cast<ColourRef>(profile.getInt(section, "Color", static_cast<int>(colour)));
    return true;
}

} // namespace

void writeFontProfile(profile::Profile& profile, const std::string& section, const FontDescription& font,
                      ColourRef colour) {
    profile.writeString(section, "FaceName", font.faceName);
    for (const IntEntry& e : intEntries)
        profile.writeInt(section, e.name, font.*e.field);
    profile.writeInt(section, "Color", static_cast<int>(colour));
}

bool readFontProfile(profile::Profile& profile, const std::string& section, FontDescription& font,
                     ColourRef& colour, BuildPolicy policy) {
    if (policy.fontReaderKeepsValues) {
        // Tested here because readFrom would already have overwritten the caller's values.
        const std::string face = profile.getString(section, "FaceName", "");
        if (face.empty())
            return false;
        return readFrom(profile, section, face, font, colour);
    }
    return readFrom(profile, section, profile.getString(section, "FaceName", "Arial"), font, colour);
}

bool readFontProfileIfSet(profile::Profile& profile, const std::string& section, FontDescription& font,
                          ColourRef& colour, BuildPolicy policy) {
    const std::string face = profile.getString(section, "FaceName", "???");
    if (face == "???")
        return false;
    // Without this policy an empty stored name goes on to readFrom, which resets the font and
    // returns false.
    if (policy.fontReaderKeepsValues && face.empty())
        return false;
    return readFrom(profile, section, face, font, colour);
}

void writeFontProfile(const std::string& section, const FontDescription& font, ColourRef colour) {
    writeFontProfile(profile::programProfile(), section, font, colour);
}

bool readFontProfile(const std::string& section, FontDescription& font, ColourRef& colour) {
    return readFontProfile(profile::programProfile(), section, font, colour);
}

bool readFontProfileIfSet(const std::string& section, FontDescription& font, ColourRef& colour) {
    return readFontProfileIfSet(profile::programProfile(), section, font, colour);
}

FontDescription arialOverriddenBy(const std::string& section, ColourRef& colour) {
    FontDescription font;
    font.faceName = "Arial";
    font.height = 10;
    font.charSet = 1;
    colour = 0;
    // The result can be ignored: when the section has no face name entry, the values set above
    // remain.
    readFontProfileIfSet(section, font, colour);
    return font;
}

} // namespace pelta::dbaccess
