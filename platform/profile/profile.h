#pragma once
// The profile of one program: what Windows keeps in the registry under
// "Orvest LTD", here an INI file per program through QSettings.
// Section names that are paths are encoded, so "/" and "\" never nest groups.

#include <memory>
#include <string>

namespace pelta::profile {

// Reads and writes the entries of one program's profile. Sections and entries
// keep their case as written; any text may name them (a database path, a name
// with "/", "\" or "%"): they are encoded on the way into the file and the same
// encoding is applied on read, so what is written under a name reads back
// under the same name.
class Profile {
public:
    // The profile of program `programName` ("pelta", "Strova", "trelk", "pelta3cnv")
    // in the user's configuration folder ("Orvest LTD/<programName>.ini").
    explicit Profile(const std::string& programName);
    // A profile kept in the INI file `iniPath` (tests, portable use).
    static Profile atFile(const std::string& iniPath);
    ~Profile();
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;

    // The text of an entry; `def` when the entry does not exist.
    std::string getString(const std::string& section, const std::string& entry,
                          const std::string& def = {}) const;
    // The integer of an entry, read as atoi reads its text (leading blanks, a
    // sign, digits; 0 when the text does not start with a number); `def` when
    // the entry does not exist.
    int getInt(const std::string& section, const std::string& entry, int def = 0) const;
    void writeString(const std::string& section, const std::string& entry, const std::string& value);
    void writeInt(const std::string& section, const std::string& entry, int value);
    // Removes one entry (a null value in WriteProfileString).
    void removeEntry(const std::string& section, const std::string& entry);
    // Removes a whole section with its entries (a null entry in WriteProfileString).
    void removeSection(const std::string& section);
    // True when the entry exists.
    bool contains(const std::string& section, const std::string& entry) const;
    // Writes pending changes to the file.
    void sync();
    // Empty while the file reads and writes well; otherwise what went wrong
    // (the folder or file cannot be written, the file cannot be parsed). A file
    // that cannot be parsed is never written over.
    std::string lastError() const;

    std::string fileName() const;

    // The name under which `name` (a section or an entry) is kept in the file:
    // "%" becomes "%25", "/" "%2F" and "\" "%5C"; everything else as it stands.
    static std::string encodeName(const std::string& name);

private:
    Profile() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The profile of the running program, set once at start-up by `setProgramName`.
// Without it, the name of the running executable is used.
void setProgramName(const std::string& programName);
Profile& programProfile();

} // namespace pelta::profile
