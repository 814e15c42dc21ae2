/*
 * Keeps each program's settings in an INI file through QSettings and hands out one shared profile
 * per program name. A call on an entry locks the profile's mutex, turns section and entry into one
 * encoded key and passes it to QSettings; writes and removals are dropped when the file could not
 * be parsed at opening. The program name and the map of shared profiles have a separate lock, held
 * only while a profile is looked up or created.
 */
#include "platform/profile/profile.h"

#include "platform/text/numtext.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace pelta::profile {

namespace {

QString qt(const std::string& s) {
    return QString::fromStdString(s);
}

// Both parts are encoded, so the only slash left is the separator: section "a/b" with entry "k"
// gives "a%2Fb/k". A raw slash would make QSettings nest groups.
QString keyOf(const std::string& section, const std::string& entry) {
    return qt(Profile::encodeName(section)) + QLatin1Char('/') + qt(Profile::encodeName(entry));
}

} // namespace

// The state lives on the heap because a mutex cannot be moved: moving a Profile only hands over
// the pointer.
struct Profile::Impl {
    explicit Impl(std::unique_ptr<QSettings> s) : settings(std::move(s)) {
        // Each program reads its own file only, never an organisation-wide or
        // system-wide one.
        settings->setFallbacksEnabled(false);
        // QSettings has read the file by now, so its status tells whether the parse failed. The
        // answer is kept for the life of the object.
        damaged = settings->status() == QSettings::FormatError;
    }

    // False (and nothing changes) when the file could not be parsed: writing
    // would replace the user's file with what little was understood of it.
    bool writable() const { return !damaged; }

    // The text of `key`, nullopt when it does not exist.
    std::optional<std::string> read(const QString& key) const {
        // An invalid variant means that the key is absent; an entry with empty text is valid and
        // must not be replaced by the caller's default.
        const QVariant v = settings->value(key);
        if (!v.isValid())
            return std::nullopt;
        // A hand-edited value with unquoted commas reads back as a list.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(QStringLiteral(", ")).toStdString();
        return v.toString().toStdString();
    }

    // Takes no lock, since its callers already hold the mutex and std::mutex cannot be locked
    // twice by one thread.
    std::string file() const { return settings->fileName().toStdString(); }

    std::unique_ptr<QSettings> settings;
    bool damaged = false;
    // The program's profile is shared by the whole process; QSettings is not
    // safe to use from several threads at once.
    std::mutex mutex;
};

Profile::Profile(const std::string& programName)
    : impl_(std::make_unique<Impl>(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                               "Orvest LTD", qt(programName)))) {}

Profile Profile::atFile(const std::string& iniPath) {
    // The private constructor leaves impl_ null, so it must be filled before the profile is
    // returned.
    Profile p;
    p.impl_ = std::make_unique<Impl>(std::make_unique<QSettings>(qt(iniPath), QSettings::IniFormat));
    return p;
}

// These are defined here because unique_ptr needs the complete Impl to delete it. A moved-from
// Profile has no Impl and may only be destroyed or assigned to.
Profile::~Profile() = default;
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;

// Going byte by byte is fine for UTF-8, whose multi-byte letters contain no ASCII bytes. The
// percent sign is encoded too, so that "a/b" (kept as "a%2Fb") and a name written "a%2Fb" (kept as
// "a%252Fb") stay apart.
std::string Profile::encodeName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '/':
            out += "%2F";
            break;
        case '\\':
            out += "%5C";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Profile::getString(const std::string& section, const std::string& entry,
                               const std::string& def) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->read(keyOf(section, entry)).value_or(def);
}

int Profile::getInt(const std::string& section, const std::string& entry, int def) const {
    std::lock_guard lock(impl_->mutex);
    const auto text = impl_->read(keyOf(section, entry));
    return text ? text::atoiC(*text) : def;
}

void Profile::writeString(const std::string& section, const std::string& entry, const std::string& value) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->writable())
        impl_->settings->setValue(keyOf(section, entry), qt(value));
}

// Takes no lock of its own: writeString locks the same mutex, and a second lock would deadlock.
void Profile::writeInt(const std::string& section, const std::string& entry, int value) {
    writeString(section, entry, std::to_string(value));
}

void Profile::removeEntry(const std::string& section, const std::string& entry) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->writable())
        impl_->settings->remove(keyOf(section, entry));
}

void Profile::removeSection(const std::string& section) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->writable())
        impl_->settings->remove(qt(encodeName(section)));
}

bool Profile::contains(const std::string& section, const std::string& entry) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->settings->contains(keyOf(section, entry));
}

void Profile::sync() {
    std::lock_guard lock(impl_->mutex);
    // QSettings also picks up changes made to the file by others. For a file damaged at opening
    // nothing is pending, as its writes were dropped.
    impl_->settings->sync();
}

std::string Profile::lastError() const {
    std::lock_guard lock(impl_->mutex);
    // Tested before the status, because this message also says that changes are not saved. The
    // FormatError case below is left for a status that changes after opening.
    if (impl_->damaged)
        return "Файл настроек \"" + impl_->file() + "\" повреждён; изменения в него не записываются";
    switch (impl_->settings->status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return "Нет доступа к файлу настроек \"" + impl_->file() + "\"";
    case QSettings::FormatError:
        return "Файл настроек \"" + impl_->file() + "\" повреждён";
    }
    return {};
}

std::string Profile::fileName() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->file();
}

namespace {

// Guards both programName and the map of profiles.
std::mutex programMutex;
std::string programName;
// One profile per program name, kept for the life of the process, so that a
// reference handed out stays valid when the name is set again.
std::map<std::string, std::unique_ptr<Profile>>& programProfiles() {
    static std::map<std::string, std::unique_ptr<Profile>> profiles;
    return profiles;
}

std::string runningProgramName() {
    // Qt's application name wins when there is an application object; otherwise the file name of
    // the running executable is used, and "pelta" if its link cannot be read.
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("pelta") : exe.filename().string();
}

} // namespace

// Affects later calls of programProfile only; references already handed out stay with their old
// profile.
void setProgramName(const std::string& name) {
    std::lock_guard lock(programMutex);
    programName = name;
}

Profile& programProfile() {
    std::lock_guard lock(programMutex);
    // The name found is stored, so a later change of Qt's application name has no effect.
    if (programName.empty())
        programName = runningProgramName();
    // Looked up and filled under the lock, so two threads cannot create two profiles for one name.
    auto& slot = programProfiles()[programName];
    if (!slot)
        slot = std::make_unique<Profile>(programName);
    return *slot;
}

} // namespace pelta::profile
