/*
 * Turns result codes into the texts shown to the user, and has the OPCError constructor store its
 * code and text in one mutex-guarded record that lastOpcError copies out from any thread.
 */
#include "platform/opc/opcerror.h"

#include <cstdio>
#include <mutex>

namespace pelta::opc {

namespace {

std::mutex lastMutex;
LastOpcError last;

} // namespace

std::string opcErrorText(long code) {
    switch (code) {
    case kUnspecifiedError:
        return "Неопознанная ошибка";
    case kInvalidItemId:
        return "Неизвестный идентификатор переменной";
    case kServerFailure:
        return "Сбой при выполнении вызова сервера";
    case kCallCancelled:
        return "Вызов отменен";
    default: {
        char text[64];
        // The mask keeps 32 bits where long is wider, so -1 prints as 0xFFFFFFFF and not with
        // sixteen digits.
        std::snprintf(text, sizeof text, "Ошибка 0x%08lX", static_cast<unsigned long>(code) & 0xFFFFFFFFUL);
        return text;
    }
    }
}

OPCError::OPCError(long code, const std::string& operation)
    : std::runtime_error(operation + ": " + opcErrorText(code)), code_(code), operation_(operation),
      description_(opcErrorText(code)) {
    std::lock_guard lock(lastMutex);
    last = {code_, description_};
}

LastOpcError lastOpcError() {
    std::lock_guard lock(lastMutex);
    return last;
}

} // namespace pelta::opc
