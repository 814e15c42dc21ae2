/*
 * Raises the store's errors as exceptions and gives a Russian text for each code; the exception's
 * message carries the details, the text only the general meaning.
 */
#include "converter/store/storeerror.h"

namespace pelta::store {

// The code goes both into what(), as in "store error -386: ...", and into code(), whose value
// storeErrorText takes.
StoreError::StoreError(int code, const std::string& message)
    : std::runtime_error("store error " + std::to_string(code) + ": " + message), code_(code) {}

std::string storeErrorText(int code) {
    switch (code) {
    case ErrBadObject:
        return "неверный объект хранилища";
    case ErrNoMemory:
        return "не хватает памяти";
    case ErrWriteReadOnly:
        return "запись в файл, открытый только для чтения";
    case ErrReadWriteOnly:
        return "чтение из файла, открытого только для записи";
    case ErrSeekBuffered:
        return "позиционирование в буферизованном файле";
    case ErrFileIo:
        return "ошибка чтения или записи файла";
    case ErrPageBeyondEnd:
        return "страница за концом файла (файл обрезан)";
    case ErrBadSlot:
        return "повреждена запись на странице";
    case ErrAllPinned:
        return "все буферы страниц заняты";
    case ErrFreeMismatch:
        return "неверный учёт свободного места на странице";
    case ErrNoSpace:
        return "нет места для записи";
    case ErrChunkTooBig:
        return "фрагмент записи не помещается на странице";
    case ErrCachePageSize:
        return "неверный размер страницы";
    case ErrKeyType:
        return "неверный тип ключа индекса";
    case ErrChildNotInParent:
        return "повреждён индекс";
    case ErrNoRoot:
        return "у индекса нет корня";
    // Another code, such as 0, gets a general text, so the result is not empty.
    default:
        return "ошибка хранилища";
    }
}

// Being noreturn, it lets callers go on after a check as if the checked condition held.
void raise(int code, const std::string& message) {
    throw StoreError(code, message);
}

} // namespace pelta::store
