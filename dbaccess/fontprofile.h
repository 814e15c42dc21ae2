#pragma once
// Fonts kept in the program's profile, one section per use ("Font Pelta",
// "Font Grid", "Dialog New", ...), with the entries of a Windows LOGFONT.

#include <cstdint>
#include <string>

#include "dbaccess/buildpolicy.h"
#include "dbaccess/numberutils.h"

namespace pelta::profile {
class Profile;
}

namespace pelta::dbaccess {

// A font as the profile stores it (the LOGFONT fields).
struct FontDescription {
    std::string faceName;
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
};

void writeFontProfile(profile::Profile& profile, const std::string& section, const FontDescription& font,
                      ColourRef colour);
// Reads the font of `section`: face name "Arial" by default, height 10 and
// character set 1 unless stored; false when the stored face name is empty.
// With fontReaderKeepsValues a section without a face name keeps the caller's
// values.
bool readFontProfile(profile::Profile& profile, const std::string& section, FontDescription& font,
                     ColourRef& colour, BuildPolicy policy = programPolicy());
// As readFontProfile, but false and nothing changed when the section has no
// face name at all.
bool readFontProfileIfSet(profile::Profile& profile, const std::string& section, FontDescription& font,
                          ColourRef& colour, BuildPolicy policy = programPolicy());

// The same on the running program's profile.
void writeFontProfile(const std::string& section, const FontDescription& font, ColourRef colour);
bool readFontProfile(const std::string& section, FontDescription& font, ColourRef& colour);
bool readFontProfileIfSet(const std::string& section, FontDescription& font, ColourRef& colour);
// The 10-point "Arial" font (character set 1), overridden by the font of
// `section` of the running program's profile when that section has one.
FontDescription arialOverriddenBy(const std::string& section, ColourRef& colour);

} // namespace pelta::dbaccess
