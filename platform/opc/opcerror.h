#pragma once
// The failure of a telemetry call: a result code and the system's text for
// it. Raising one also keeps both as the process's last OPC error.

#include <stdexcept>
#include <string>

namespace pelta::opc {

inline constexpr long kUnspecifiedError = static_cast<long>(0x80004005L);
inline constexpr long kInvalidItemId = static_cast<long>(0xC0040007L);
inline constexpr long kServerFailure = static_cast<long>(0x80010105L);
inline constexpr long kCallCancelled = static_cast<long>(0x8001011FL);

class OPCError : public std::runtime_error {
public:
    // `operation` names the call that failed ("Error from Read"); the text
    // kept is the code's own.
    OPCError(long code, const std::string& operation);
    long code() const { return code_; }
    const std::string& description() const { return description_; }
    const std::string& operation() const { return operation_; }

private:
    long code_;
    std::string operation_;
    std::string description_;
};

// The system's text for a result code (at most 255 characters).
std::string opcErrorText(long code);

struct LastOpcError {
    long code = 0;
    std::string text;
};
// The code and text of the last OPCError raised in the process.
LastOpcError lastOpcError();

} // namespace pelta::opc
