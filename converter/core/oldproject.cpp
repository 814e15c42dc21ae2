#include "converter/core/oldproject.h"

#include "converter/core/converterror.h"
#include "converter/core/oldtext.h"
#include "converter/store/store.h"
#include "platform/text/numtext.h"

namespace pelta::converter {

namespace {

std::int16_t readI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

} // namespace

std::string formatFloatField(double value, int width) {
    std::string text = text::formatC("%g", value);
    const bool large = value > 1 || value < -1;
    for (;;) {
        if (static_cast<int>(text.size()) <= width)
            return text;
        if (text.find('e') == std::string::npos) {
            const std::size_t point = text.find('.');
            const int pointAt =
                point == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(point);
            if (pointAt <= width)
                return text.substr(0, static_cast<std::size_t>(width));
        } else {
            const int precision = value > 0 ? width - 7 : width - 8;
            if (precision >= 0) {
                const std::string shorter = text::formatC("%*.*g", width, precision, value);
                if (static_cast<int>(shorter.size()) <= width)
                    return shorter;
            }
        }
        if (large)
            return "*";
        value = 0;
        text = text::formatC("%g", value);
    }
}

COldProject::~COldProject() {
    Close();
}

void COldProject::Open(const std::string& path) {
    Close();
    file_ = store::storeOpen(path);
    if (!file_)
        throw ConvertError("Не удалось открыть файл проекта \"" + path + "\"");
    try {
        const store::RecordHandle root = store::storeGetRoot(file_);
        const auto header = root ? store::storeReadRecord(file_, root) : std::nullopt;
        if (!header || header->size() < HeaderLength)
            throw ConvertError("Файл проекта повреждён: нет заголовка проекта");
        rowCount_ = readI16(header->data() + 6);
        if (rowCount_ < 0 || rowCount_ > MaxRows)
            throw ConvertError("Файл проекта повреждён: неверное число строк " + std::to_string(rowCount_));
        const store::RecordHandle list = readI32(header->data());
        store::LongRecordStream* stream = store::longRecordOpen(file_, list, "r");
        if (!stream)
            throw ConvertError("Файл проекта повреждён: нет списка строк");
        std::vector<std::uint8_t> bytes(RowListBytes, 0);
        int got = 0;
        try {
            while (got < RowListBytes) {
                const int n = store::longRecordRead(bytes.data() + got, RowListBytes - got, stream);
                if (n <= 0)
                    break;
                got += n;
            }
        } catch (...) {
            store::longRecordClose(stream);
            throw;
        }
        store::longRecordClose(stream);
        if (got < rowCount_ * 4)
            throw ConvertError("Файл проекта повреждён: список строк короче числа строк");
        rowHandles_.resize(static_cast<std::size_t>(rowCount_));
        for (int i = 0; i < rowCount_; ++i)
            rowHandles_[static_cast<std::size_t>(i)] = readI32(bytes.data() + 4 * i);
    } catch (...) {
        Close();
        throw;
    }
    // Every row is read once here, so a damaged row refuses the file before
    // anything is written; the kind counts come from the rows themselves.
    try {
        for (int n = 1; n <= rowCount_; ++n) {
            MoveTo(n);
            ++kindCounts_[static_cast<std::size_t>(kind_)];
        }
    } catch (...) {
        Close();
        throw;
    }
    MoveTo(1);
}

void COldProject::Close() {
    if (file_) {
        store::StoreFile* f = file_;
        file_ = nullptr;
        try {
            store::storeClose(f);
        } catch (...) {
        }
    }
    rowHandles_.clear();
    row_ = OldRow();
    rowCount_ = 0;
    kindCounts_.fill(0);
    current_ = 0;
    kind_ = -1;
}

int COldProject::kindRecordCount(int kind) const {
    return kind >= 0 && kind < KindCount ? kindCounts_[static_cast<std::size_t>(kind)] : 0;
}

bool COldProject::MoveTo(int n) {
    if (!file_ || n < 1 || n > rowCount_)
        return false;
    if (n == current_ && kind_ >= 0)
        return true;
    kind_ = -1;
    const store::RecordHandle h = rowHandles_[static_cast<std::size_t>(n - 1)];
    const auto record = h ? store::storeReadRecord(file_, h) : std::nullopt;
    const std::string where = "Файл проекта повреждён: строка " + std::to_string(n);
    if (!record || record->size() < 2)
        throw ConvertError(where + " не читается");
    const int kind = readI16(record->data());
    if (kind < 0 || kind >= KindCount)
        throw ConvertError(where + " неизвестного вида " + std::to_string(kind));
    if (static_cast<int>(record->size()) < packedLength(kind) + 2)
        throw ConvertError(where + " короче записи своего вида");
    row_ = OldRow(kind, std::string(reinterpret_cast<const char*>(record->data()) + 2, record->size() - 2));
    current_ = n;
    kind_ = kind;
    return true;
}

std::string COldProject::GetFieldText(int field) const {
    if (kind_ < 0)
        return {};
    const auto& fields = kindFields(kind_);
    if (field < 1 || field > static_cast<int>(fields.size()))
        return {};
    const FieldDescriptor& d = fields[static_cast<std::size_t>(field - 1)];
    switch (d.type) {
    case FieldType::Text:
        return trimRight(oemToAnsiText(row_.text(field)));
    case FieldType::Short:
        return text::formatC("%d", row_.i16(field));
    default:
        return trimRight(formatFloatField(row_.f32(field), d.width));
    }
}

std::string COldProject::GetColumnText(int column) const {
    if (column == 0)
        return std::string(kindCode(kind_));
    return GetFieldText(column);
}

} // namespace pelta::converter
