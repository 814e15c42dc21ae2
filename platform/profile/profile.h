#pragma once
// The profile of one program: what Windows keeps in the registry under
// "Orvest LTD", here an INI file per program through QSettings.
// Section names that are paths are encoded, so "/" and "\" never nest groups.

#include <memory>
#include <string>

namespace pelta::profile {

class Profile {
public:
    // The profile of program `programName` ("pelta", "Strova", "trelk", "pelta3cnv")
    // in the user's configuration folder.
    explicit Profile(const std::string& programName);
    // A profile kept in the INI file `iniPath` (tests, portable use).
    static Profile atFile(const std::string& iniPath);
    ~Profile();
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;

    std::string getString(const std::string& section, const std::string& entry, const std::string& def = {}) const;
    int getInt(const std::string& section, const std::string& entry, int def = 0) const;
    void writeString(const std::string& section, const std::string& entry, const std::string& value);
    void writeInt(const std::string& section, const std::string& entry, int value);
    // Removes one entry (a null value in WriteProfileString).
    void removeEntry(const std::string& section, const std::string& entry);
    // Writes pending changes to the file.
    void sync();

    std::string fileName() const;

private:
    Profile() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The profile of the running program, set once at start-up by `setProgramName`.
void setProgramName(const std::string& programName);
Profile& programProfile();

} // namespace pelta::profile
