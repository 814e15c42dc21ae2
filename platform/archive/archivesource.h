#pragma once
// The tag archive of a process project: opened once for a machine and a
// project, then asked, for one tag and one moment, for the last value
// archived in the 120 seconds up to that moment, as text. ProcessArchive
// (processarchive.h) reads an SQLite archive file; another archive is
// another implementation of the protected part.
//
// Failures: Open gives false with the reason in openError() and sets the
// error flag; after that every read answers an empty text without asking the
// archive. A read that finds nothing, or fails, answers an empty text and
// keeps the reason in lastError(). Nothing is shown to the user here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::archive {

// The window a read covers, up to and including the moment.
inline constexpr std::int64_t kReadWindowSeconds = 120;

// "%d-%02d-%02d %d:%02d:%02d.000" of a moment (seconds since 1970) in UTC:
// the text of a query window, as the archive server is asked.
std::string formatArchiveTime(std::int64_t seconds);
// "%04d-%02d-%02d %02d:%02d:%02d.000" of a moment in UTC: the time an archive
// file stores, whose text order is the order in time.
std::string formatArchiveStamp(std::int64_t seconds);
// The moment of a stored time text, the hour with or without its leading
// zero, fractions of a second dropped; none when the text is no time.
std::optional<std::int64_t> parseArchiveTime(std::string_view text);

// How an archived value is given back: a real with two decimals, an integer
// as its decimal text, a text as it stands.
enum class ValueType { Real, Integer, Text };

struct ArchivedValue {
    std::string value;
    ValueType type = ValueType::Real;
};

class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;

    // Connects to the archive of `project` on `server`; any earlier
    // connection is closed first.
    bool Open(const std::string& server, const std::string& project);
    // The value text of `tag` at `moment` (seconds since 1970); empty when
    // not connected, after a failed Open, or when the window holds no value.
    std::string ReadTagValues(std::int64_t moment, const std::string& tag);
    void Close();

    bool connected() const { return connected_; }
    // Set by a failed Open; the users clear it themselves.
    bool errorFlag() const { return errorFlag_; }
    void clearErrorFlag() { errorFlag_ = false; }
    // Why the last read gave nothing.
    const std::string& lastError() const { return lastError_; }
    // Why Open failed, for the user.
    const std::string& openError() const { return openError_; }
    // The connection named in messages: "Provider=%s;Catalog=%s;Data Source=%s\WinCC".
    std::string connectionText() const;

    // The provider named in connectionText (the profile's "WinCCOLEDBProvider").
    std::string provider = "WinCCOLEDBProvider";

protected:
    // Connects; the reason for the user when it cannot.
    virtual std::optional<std::string> connect(const std::string& server, const std::string& project) = 0;
    virtual void disconnect() = 0;
    // The last value of `tag` archived from `from` to `to` (seconds since
    // 1970, both included); none when there is none. Throws
    // std::runtime_error when the archive cannot be read.
    virtual std::optional<ArchivedValue> lastValue(const std::string& tag, std::int64_t from,
                                                   std::int64_t to) = 0;

private:
    bool connected_ = false;
    bool errorFlag_ = false;
    std::string lastError_;
    std::string openError_;
    std::string server_;
    std::string project_;
};

} // namespace pelta::archive
