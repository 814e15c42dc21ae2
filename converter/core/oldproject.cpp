/*
 * Creates, opens and edits a project kept in a record store: a header, a long record listing the
 * row handles in order, one record per row, and an index of rows by kind. MoveTo loads one row
 * into row_ and sets kind_; the field and column methods work on that copy, and kind_ is -1 while
 * no row is loaded. Field edits reach the store at once, while inserting and deleting change the
 * header and the row list in memory until Close writes them. A record that several rows name is
 * counted once and not freed while another row still names it.
 */
#include "converter/core/oldproject.h"

#include "converter/core/converterror.h"
#include "converter/core/helptexts.h"
#include "converter/core/oldtext.h"
#include "converter/store/store.h"
#include "platform/text/numtext.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace pelta::converter {

namespace {

// Byte offsets in the header record. Its first four bytes hold the handle of the row list; the 17
// two-byte kind counts run from 8 to 41, right up to the kind index handle at 42.
constexpr int HeaderRowCount = 6;
constexpr int HeaderKindCounts = 8;
constexpr int HeaderKindIndex = 42;
constexpr int HeaderSpareIndex = 46;
constexpr int HeaderBlanks = 118;

std::int16_t readI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void putI16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void putI32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

// The kind index entry key of a row: its kind word, low byte first.
std::array<std::uint8_t, 2> kindKey(int kind) {
    return {static_cast<std::uint8_t>(kind & 0xFF), static_cast<std::uint8_t>((kind >> 8) & 0xFF)};
}

// The older product's field formatting; `format` is "%g" or "%lg".
std::string formatField(double value, int width) {
    // Six significant digits come first; a shorter form is sought when they are too wide. `width`
    // must be at least 1, as the fallback "0" needs one character.
    std::string text = text::formatC("%g", value);
    const bool large = value > 1 || value < -1;
    for (;;) {
        if (static_cast<int>(text.size()) <= width)
            return text;
        if (text.find('e') == std::string::npos) {
            const std::size_t point = text.find('.');
            const int pointAt =
                point == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(point);
            // Digits behind the point are cut, not rounded: 123.456 in width 5 gives 123.4. A
            // whole part that does not fit is not cut, since 12345 shown as 1234 would be a wrong
            // number.
            if (pointAt <= width)
                return text.substr(0, static_cast<std::size_t>(width));
        } else {
            // A negative number gets one digit fewer, for its sign. 1234567 in width 8 leaves
            // precision 1 and gives 1e+06 padded to 8; in width 6 the precision would be negative,
            // so this form is skipped.
            const int precision = value > 0 ? width - 7 : width - 8;
            if (precision >= 0) {
                const std::string shorter = text::formatC("%*.*g", width, precision, value);
                if (static_cast<int>(shorter.size()) <= width)
                    return shorter;
            }
        }
        // Beyond 1 in size, a number that does not fit becomes a star; from -1 to 1 it is shown as
        // 0, which ends the loop at the next pass.
        if (large)
            return "*";
        value = 0;
        text = text::formatC("%g", value);
    }
}

std::vector<std::uint8_t> newProjectHeader() {
    std::vector<std::uint8_t> header(HeaderLength, 0);
    std::fill(header.begin() + HeaderBlanks, header.begin() + HeaderBlanks + 9, ' ');
    return header;
}

bool isIntegerField(const FieldDescriptor& d) {
    return d.type == FieldType::Short || d.type == FieldType::Long;
}

} // namespace

std::string formatFloatField(double value, int width) {
    return formatField(static_cast<double>(static_cast<float>(value)), width);
}

std::string formatDoubleField(double value, int width) {
    return formatField(value, width);
}

KindColumns initKindIndexes() {
    KindColumns columns;
    for (int k = 0; k < KindCount; ++k)
        for (int f = 1; f <= static_cast<int>(kindFields(k).size()); ++f)
            columns[static_cast<std::size_t>(k)].push_back(f);
    return columns;
}

KindIterator::KindIterator(store::StoreCursorHandle cursor, int kind, int count)
    : cursor_(std::move(cursor)), kind_(kind), count_(count) {}

// Steps through the index entries of one kind. The entries are ordered by key, so the first one
// with another key ends the walk; `handle` counts only when the result is true.
bool KindIterator::next(store::RecordHandle& handle) {
    std::array<std::uint8_t, 2> key = kindKey(kind_);
    std::array<std::uint8_t, 2> found{};
    int r;
    if (!started_) {
        started_ = true;
        // The seek leaves the cursor before the first entry of the kind.
        store::storeSeek(cursor_.get(), -2, &handle, key);
        r = store::storeStep(cursor_.get(), 1, &handle, found);
    } else {
        r = store::storeStep(cursor_.get(), 1, &handle, found);
    }
    return r == 0 && found == key;
}

COldProject::COldProject() : columns_(initKindIndexes()) {}

// A destructor must not throw, so a failed write-back goes unnoticed here; call Close directly to
// learn of it.
COldProject::~COldProject() {
    try {
        Close();
    } catch (const std::exception&) {
        // The handle is released either way; the file keeps its last complete state.
    }
}

// Builds an empty project. The header record is added first, still without handles, and made the
// root; once the two indexes and the row list exist, it is written again with their handles.
// Returns false when the file cannot be created or the list cannot be written.
bool COldProject::Create(const std::string& path) {
    if (store::storeCreate(path, 1) != 0)
        return false;
    store::StoreFileHandle file(store::storeOpen(path));
    if (!file || file->readOnly)
        return false;
    std::vector<std::uint8_t> header = newProjectHeader();
    const store::RecordHandle headerHandle = store::storeAddRecord(file.get(), header.data(), HeaderLength);
    store::storeSetRoot(file.get(), headerHandle);
    putI32(header.data() + HeaderKindIndex, store::storeCreateIndex(file.get(), 0, 1, store::KeyBytes, 2));
    putI32(header.data() + HeaderSpareIndex, store::storeCreateIndex(file.get(), 0, 1, store::KeyBytes, 2));
    const store::RecordHandle list = store::storeCreateLongRecord(file.get());
    putI32(header.data(), list);
    store::storeWriteRecord(file.get(), headerHandle, header.data(), HeaderLength);
    store::LongRecordHandle stream(store::longRecordOpen(file.get(), list, "w"));
    const std::vector<std::uint8_t> zeros(RowListBytes, 0);
    if (!stream || store::longRecordWrite(zeros.data(), RowListBytes, stream.get()) != 0)
        return false;
    store::longRecordClose(stream.release());
    store::closeStoreFile(file);
    return true;
}

void COldProject::Open(const std::string& path) {
    struct stat st {};
    // A missing or empty file is made into an empty project first. The result is not looked at,
    // because openFile reports a file that still cannot be used.
    if (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0))
        Create(path);
    openFile(path, false);
}

void COldProject::OpenReadOnly(const std::string& path) {
    openFile(path, true);
}

// Back to the state without a project. changed_, path_ and the column choice stay, so ResetChanged
// can still report edits after a close.
void COldProject::reset() {
    file_.reset();
    readOnly_ = true;
    listChanged_ = false;
    header_.clear();
    headerHandle_ = 0;
    rowHandles_.clear();
    rowCount_ = 0;
    kindCounts_.fill(0);
    repeatedRows_.clear();
    row_ = OldRow();
    current_ = 0;
    kind_ = -1;
}

void COldProject::openFile(const std::string& path, bool readOnly) {
    Close();
    file_.reset(readOnly ? store::storeOpenReadOnly(path) : store::storeOpen(path));
    if (!file_)
        throw ConvertError("Не удалось открыть файл проекта \"" + path + "\"");
    // A file that turns out damaged is closed again and nothing of it is kept.
    bool opened = false;
    const store::AtScopeExit closeUnopened([&] {
        if (!opened)
            reset();
    });
    path_ = path;
    // Opening for writing can still give a read-only file, so the store's own flag counts, not the
    // argument.
    readOnly_ = file_->readOnly;
    headerHandle_ = store::storeGetRoot(file_.get());
    const auto header = headerHandle_ ? store::storeReadRecord(file_.get(), headerHandle_) : std::nullopt;
    if (!header || header->size() < HeaderLength)
        throw ConvertError("Файл проекта повреждён: нет заголовка проекта");
    header_.assign(header->begin(), header->begin() + HeaderLength);
    rowCount_ = readI16(header_.data() + HeaderRowCount);
    if (rowCount_ < 0 || rowCount_ > MaxRows)
        throw ConvertError("Файл проекта повреждён: неверное число строк " + std::to_string(rowCount_));
    store::LongRecordHandle stream(store::longRecordOpen(file_.get(), readI32(header_.data()), "r"));
    if (!stream)
        throw ConvertError("Файл проекта повреждён: нет списка строк");
    std::vector<std::uint8_t> bytes(RowListBytes, 0);
    int got = 0;
    // One read may return less than asked for. A list shorter than RowListBytes is accepted as
    // long as it covers rowCount_ handles of 4 bytes each.
    while (got < RowListBytes) {
        const int n = store::longRecordRead(bytes.data() + got, RowListBytes - got, stream.get());
        if (n <= 0)
            break;
        got += n;
    }
    if (got < rowCount_ * 4)
        throw ConvertError("Файл проекта повреждён: список строк короче числа строк");
    // Kept at MaxRows slots from here on: addRow and DeleteRow restore this length, and Close
    // writes all the slots.
    rowHandles_.assign(MaxRows, 0);
    for (int i = 0; i < rowCount_; ++i)
        rowHandles_[static_cast<std::size_t>(i)] = readI32(bytes.data() + 4 * i);
    // Must precede the loop below, which counts a record named twice for its first row only.
    findRepeatedRows();
    // Every row is read once here, so a damaged row refuses the file
    // before anything is written; the kind counts come from the rows.
    for (int n = 1; n <= rowCount_; ++n) {
        MoveTo(n);
        if (!repeatedRows_.count(n))
            ++kindCounts_[static_cast<std::size_t>(kind_)];
    }
    opened = true;
    MoveTo(1);
}

// Writes the header and the row list back when rows were added or deleted, then closes the file.
// Field edits need nothing here, since WriteRow has stored them already.
void COldProject::Close() {
    if (!file_)
        return;
    // The project is closed also when writing back fails.
    const store::AtScopeExit closeAnyway([this] { reset(); });
    if (!readOnly_ && listChanged_) {
        // Header and list must agree on the number of rows, so both are written within one
        // Operation that is committed last; the throw below leaves before the commit.
        store::detail::Operation op(*file_);
        store::storeWriteRecord(file_.get(), headerHandle_, header_.data(), HeaderLength);
        std::vector<std::uint8_t> list(RowListBytes, 0);
        for (int i = 0; i < MaxRows; ++i)
            putI32(list.data() + 4 * i, rowHandles_[static_cast<std::size_t>(i)]);
        store::LongRecordHandle stream(store::longRecordOpen(file_.get(), readI32(header_.data()), "w"));
        if (!stream || store::longRecordWrite(list.data(), RowListBytes, stream.get()) != 0)
            throw ConvertError("Не удалось записать список строк проекта \"" + path_ + "\"");
        store::longRecordClose(stream.release());
        op.commit();
    }
    store::closeStoreFile(file_);
}

int COldProject::kindRecordCount(int kind) const {
    return kind >= 0 && kind < KindCount ? kindCounts_[static_cast<std::size_t>(kind)] : 0;
}

// Maps a row whose handle appeared earlier to the first row that has it: with the handles 40, 52,
// 40, row 3 maps to row 1. Insertions and deletions shift the row numbers, so it has to run again
// after them.
void COldProject::findRepeatedRows() {
    repeatedRows_.clear();
    std::map<std::int32_t, int> firstRowOf;
    for (int n = 1; n <= rowCount_; ++n)
        if (auto [it, added] = firstRowOf.emplace(rowHandles_[static_cast<std::size_t>(n - 1)], n); !added)
            repeatedRows_[n] = it->second;
}

std::string COldProject::rowProblem(int n) const {
    auto it = repeatedRows_.find(n);
    if (it == repeatedRows_.end())
        return {};
    return "запись строки совпадает с записью строки " + std::to_string(it->second);
}

// Loads row `n` (from 1) as the current row. A number out of range returns false and keeps the
// current row; a damaged record throws and leaves no row loaded.
bool COldProject::MoveTo(int n) {
    if (!file_ || n < 1 || n > rowCount_)
        return false;
    // The loaded copy is reused, so code that puts another record into this slot must set kind_ to
    // -1 first.
    if (n == current_ && kind_ >= 0)
        return true;
    kind_ = -1;
    const store::RecordHandle h = rowHandles_[static_cast<std::size_t>(n - 1)];
    const auto record = h ? store::storeReadRecord(file_.get(), h) : std::nullopt;
    const std::string where = "Файл проекта повреждён: строка " + std::to_string(n);
    if (!record || record->size() < 2)
        throw ConvertError(where + " не читается");
    const int kind = readI16(record->data());
    if (kind < 0 || kind >= KindCount)
        throw ConvertError(where + " неизвестного вида " + std::to_string(kind));
    // Compared with the packed length, not rowLength, so a row without the rounding byte passes:
    // 107 bytes are enough for kind 0, which is written as 108.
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
    // parseLayout makes only Text, Short and Float fields, so what arrives here is a 4-byte float.
    default: {
        // A damaged number shows as the older product showed what it could not print.
        const std::string bytes =
            row_.packed().substr(static_cast<std::size_t>(recordFieldOffset(kind_, field)), 4);
        float value = 0;
        std::uint32_t bits = 0;
        // Stored low byte first: the bytes 00 00 C0 3F become 3FC00000 hexadecimal, which is 1.5.
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            return "*";
        return trimRight(formatFloatField(value, d.width));
    }
    }
}

// Translates a visible column (from 1) to a field number; 0 stands for no loaded row or no such
// column.
int COldProject::fieldOfColumn(int column) const {
    if (kind_ < 0)
        return 0;
    const auto& visible = columns_[static_cast<std::size_t>(kind_)];
    return column >= 1 && column <= static_cast<int>(visible.size())
               ? visible[static_cast<std::size_t>(column - 1)]
               : 0;
}

std::string COldProject::GetColumnText(int column) const {
    if (column == 0)
        return std::string(kindCode(kind_));
    const int field = fieldOfColumn(column);
    return field > 0 ? GetFieldText(field) : std::string();
}

int COldProject::GetColumnCount() const {
    return kind_ < 0 ? 0 : static_cast<int>(columns_[static_cast<std::size_t>(kind_)].size());
}

int COldProject::GetColumnWidth(int column) const {
    const int field = fieldOfColumn(column);
    return field > 0 ? kindFields(kind_)[static_cast<std::size_t>(field - 1)].width : 0;
}

// Takes all the kinds, whether or not the project has rows of them, with two extra positions for
// each column: kind 1 needs 3 + 10 + 6 + 6 + 8 plus 10, that is 43.
int COldProject::GetMaxRowWidth() const {
    int widest = 0;
    for (int k = 0; k < KindCount; ++k) {
        int sum = 0;
        for (int field : columns_[static_cast<std::size_t>(k)])
            sum += kindFields(k)[static_cast<std::size_t>(field - 1)].width + 2;
        widest = std::max(widest, sum);
    }
    return widest;
}

std::string COldProject::GetKindTitle() const {
    return std::string(kindTitle(kind_));
}

std::string COldProject::GetFieldName(int column) const {
    const int field = fieldOfColumn(column);
    return field > 0 && help_ ? help_->getFieldTitle(kind_, field - 1) : std::string();
}

bool COldProject::HasValueList(int column) const {
    const int field = fieldOfColumn(column);
    return field > 0 && !kindFields(kind_)[static_cast<std::size_t>(field - 1)].allowed.empty();
}

bool COldProject::ResetChanged() {
    return std::exchange(changed_, false);
}

// Checks a text against the field's limits and type without storing it. For a refused number
// message_ holds the reason to show; the first return leaves it as it was.
bool COldProject::ValidateField(int field, std::string_view ansi) {
    if (kind_ < 0 || field < 1 || field > static_cast<int>(kindFields(kind_).size()))
        return false;
    const FieldDescriptor& d = kindFields(kind_)[static_cast<std::size_t>(field - 1)];
    if (d.type == FieldType::Text)
        return true;
    std::string number(ansi);
    while (!number.empty() && number.back() == ' ')
        number.pop_back();
    std::size_t start = number.find_first_not_of(' ');
    number.erase(0, start == std::string::npos ? number.size() : start);
    double value = 0;
    // A blank field counts as 0 and still has to pass the limits, so it is refused where the
    // minimum is 1.
    if (!number.empty()) {
        std::size_t used = 0;
        value = text::parseDouble(number, &used);
        if (used != number.size() || !std::isfinite(value)) {
            message_ = "В данном поле вместо цифры введен смвол.\nСкорректируйте значение";
            return false;
        }
    }
    const bool integer = isIntegerField(d);
    // Beside the field's own limits, a value must fit the field's type.
    const double typeMinimum = d.type == FieldType::Short ? -32768.0 : integer ? -2147483648.0 : -FLT_MAX;
    // SetFieldText relies on this check before its casts, as converting a number outside the range
    // of the target type is undefined.
    const double typeMaximum = d.type == FieldType::Short ? 32767.0 : integer ? 2147483647.0 : FLT_MAX;
    auto line = [&](const char* what, double limit) {
        return integer ? text::formatC("\n%s %-d", what, static_cast<int>(limit))
                       : text::formatC("\n%s %-.3f", what, limit);
    };
    std::string lines;
    // The field's own limit is named before the type's: 40000 in a Short with maximum 100 reports
    // 100, and without a maximum 32767.
    if (d.hasMinimum && value < d.minimum)
        lines += line("минимальное значение", d.minimum);
    else if (value < typeMinimum)
        lines += line("минимальное значение", typeMinimum);
    if (d.hasMaximum && value > d.maximum)
        lines += line("максимальное значение", d.maximum);
    else if (value > typeMaximum)
        lines += line("максимальное значение", typeMaximum);
    if (lines.empty())
        return true;
    message_ = "Значение поля вышло за допустимый интервал\nДопустимое значение поля:\n" + lines;
    return false;
}

void COldProject::requireWritable() const {
    if (!file_ || readOnly_)
        throw ConvertError("Файл проекта открыт только для чтения");
}

// Stores one field of the current row at once. False means the text was refused; a read-only
// project or a failed write throws.
bool COldProject::SetFieldText(int field, std::string_view ansi) {
    if (!ValidateField(field, ansi))
        return false;
    requireWritable();
    const FieldDescriptor& d = kindFields(kind_)[static_cast<std::size_t>(field - 1)];
    std::string packed = row_.packed();
    // Brought to the row's packed size, rounding byte included, so a stored record of another
    // length does not change the size that is written.
    packed.resize(static_cast<std::size_t>(rowLength(kind_) - 2), '\0');
    const auto offset = static_cast<std::size_t>(recordFieldOffset(kind_, field));
    auto* p = reinterpret_cast<std::uint8_t*>(packed.data()) + offset;
    if (d.type == FieldType::Text) {
        // One byte is one character here, so the text is cut or padded to `width` bytes; the
        // blanks also overwrite what remains of a longer old text.
        std::string padded(ansi.substr(0, static_cast<std::size_t>(d.width)));
        padded.resize(static_cast<std::size_t>(d.width), ' ');
        const std::string oem = latinToCyrillicLookalikes(ansiToOemText(padded));
        std::memcpy(p, oem.data(), std::min(oem.size(), padded.size()));
        if (d.width > 1)
            p[d.width] = 0;
    } else {
        const std::string number = trimRight(ansi);
        const std::size_t start = number.find_first_not_of(' ');
        const double value = start == std::string::npos ? 0.0 : text::parseDouble(number.substr(start));
        if (d.type == FieldType::Short) {
            // The fraction is dropped towards zero: 2.9 becomes 2 and -2.9 becomes -2.
            putI16(p, static_cast<std::int16_t>(std::trunc(value)));
        } else if (d.type == FieldType::Long) {
            putI32(p, static_cast<std::int32_t>(std::trunc(value)));
        } else if (d.type == FieldType::Float) {
            const float f = static_cast<float>(value);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putI32(p, static_cast<std::int32_t>(bits));
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            for (int i = 0; i < 8; ++i)
                p[i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
        }
    }
    // WriteRow stores row_, so the new row is put in place first; if the write fails, the old one
    // returns.
    const OldRow before = row_;
    row_ = OldRow(kind_, packed);
    try {
        WriteRow();
    } catch (...) {
        row_ = before;
        throw;
    }
    return true;
}

bool COldProject::SetColumnText(int column, std::string_view ansi) {
    const int field = fieldOfColumn(column);
    return field > 0 && SetFieldText(field, ansi);
}

// Steps a one-character field through its allowed characters and a blank. With ПО a blank gives П,
// then О, then a blank again; a character outside the list starts over at the first non-blank one.
bool COldProject::CycleValue(int column) {
    const int field = fieldOfColumn(column);
    if (field == 0)
        return false;
    const FieldDescriptor& d = kindFields(kind_)[static_cast<std::size_t>(field - 1)];
    if (d.allowed.empty())
        return false;
    const std::string allowed = oemToAnsiText(d.allowed);
    const std::string value = GetFieldText(field);
    std::size_t at = value.empty() ? std::string::npos : allowed.find(value[0]);
    if (value.empty() || value[0] == ' ' || at == std::string::npos) {
        const std::size_t first = allowed.find_first_not_of(' ');
        return first != std::string::npos && SetFieldText(field, allowed.substr(first, 1));
    }
    return SetFieldText(field, at + 1 < allowed.size() ? allowed.substr(at + 1, 1) : std::string(" "));
}

// Overwrites the current row's record under its old handle, so the row list and the kind index
// stay valid and listChanged_ is not set.
void COldProject::WriteRow() {
    requireWritable();
    if (kind_ < 0)
        return;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(rowLength(kind_)), 0);
    putI16(record.data(), kind_);
    std::memcpy(record.data() + 2, row_.packed().data(), std::min(row_.packed().size(), record.size() - 2));
    store::storeWriteRecord(file_.get(), rowHandles_[static_cast<std::size_t>(current_ - 1)], record.data(),
                            static_cast<int>(record.size()));
    changed_ = true;
}

// Builds the record of a new row: the kind word, then each field at its offset with its default,
// which is 0 for a number whose layout names none.
std::vector<std::uint8_t> COldProject::NewRow(int kind) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(rowLength(kind)), 0);
    putI16(record.data(), kind);
    const auto& fields = kindFields(kind);
    for (int f = 1; f <= static_cast<int>(fields.size()); ++f) {
        const FieldDescriptor& d = fields[static_cast<std::size_t>(f - 1)];
        std::uint8_t* p = record.data() + 2 + recordFieldOffset(kind, f);
        switch (d.type) {
        case FieldType::Text:
            if (d.width == 1) {
                p[0] = d.allowed.empty() ? ' ' : static_cast<std::uint8_t>(d.allowed[0]);
            } else {
                std::memset(p, ' ', static_cast<std::size_t>(d.width));
                p[d.width] = 0;
            }
            break;
        case FieldType::Short:
            putI16(p, static_cast<int>(d.defaultValue));
            break;
        case FieldType::Long:
            putI32(p, static_cast<std::int32_t>(d.defaultValue));
            break;
        case FieldType::Float: {
            const float v = static_cast<float>(d.defaultValue);
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            putI32(p, static_cast<std::int32_t>(bits));
            break;
        }
        case FieldType::Double: {
            std::uint64_t bits;
            std::memcpy(&bits, &d.defaultValue, sizeof bits);
            for (int i = 0; i < 8; ++i)
                p[i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
            break;
        }
        }
    }
    return record;
}

store::RecordHandle COldProject::kindIndexDescriptor() const {
    return readI32(header_.data() + HeaderKindIndex);
}

void COldProject::setHeaderI16(int offset, int value) {
    putI16(header_.data() + offset, value);
}

// Adds the record and its index entry. Both belong together, so the caller wraps this in an
// Operation, and a refused key throws before the commit.
store::RecordHandle COldProject::addRowRecord(int kind) {
    const std::vector<std::uint8_t> record = NewRow(kind);
    const store::RecordHandle handle =
        store::storeAddRecord(file_.get(), record.data(), static_cast<int>(record.size()));
    store::StoreCursorHandle cursor(store::storeOpenIndex(file_.get(), kindIndexDescriptor()));
    if (store::storeInsertKey(cursor.get(), handle, kindKey(kind)) != 0)
        throw ConvertError("Индекс видов строк проекта \"" + path_ + "\" повреждён");
    return handle;
}

bool COldProject::AppendRow(int kind) {
    return addRow(kind, rowCount_ + 1);
}

bool COldProject::InsertRow(int kind) {
    // The new row takes the current row's place and pushes it down. std::clamp needs a lower bound
    // not above the upper one, hence the separate case for an empty project.
    return addRow(kind, rowCount_ == 0 ? 1 : std::clamp(current_, 1, rowCount_));
}

bool COldProject::addRow(int kind, int at) {
    if (kind < 0 || kind >= KindCount || rowCount_ >= MaxRows)
        return false;
    requireWritable();
    store::RecordHandle handle;
    {
        store::detail::Operation op(*file_);
        handle = addRowRecord(kind);
        op.commit();
    }
    // The lists in memory change only after the commit, so a failed store write leaves them
    // untouched. The resize drops the last slot, which is free because rowCount_ was below
    // MaxRows.
    rowHandles_.insert(rowHandles_.begin() + (at - 1), handle);
    rowHandles_.resize(MaxRows);
    ++rowCount_;
    findRepeatedRows();
    ++kindCounts_[static_cast<std::size_t>(kind)];
    setHeaderI16(HeaderRowCount, rowCount_);
    setHeaderI16(HeaderKindCounts + 2 * kind, readI16(header_.data() + HeaderKindCounts + 2 * kind) + 1);
    listChanged_ = changed_ = true;
    // After an insert `at` can equal current_ while the slot holds another record; without this
    // MoveTo would keep the old row.
    kind_ = -1;
    MoveTo(at);
    return true;
}

// Deletes the index entry of one row. If that fails, the index is built anew from the rows and the
// deletion is tried once more; a second failure throws.
void COldProject::removeIndexEntry(int kind, store::RecordHandle handle) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            store::StoreCursorHandle cursor(store::storeOpenIndex(file_.get(), kindIndexDescriptor()));
            if (store::storeDeleteKey(cursor.get(), handle, kindKey(kind)) == 0)
                return;
        }
        if (attempt == 0)
            rebuildKindIndex();
    }
    throw ConvertError("Индекс видов строк проекта \"" + path_ + "\" повреждён");
}

// Replaces the kind index with one made from the rows in the list. It runs inside DeleteRow's
// Operation, and a row that cannot be read ends it with an exception.
void COldProject::rebuildKindIndex() {
    // storeDropIndex frees the cursors on the index it drops.
    {
        store::StoreCursorHandle old(store::storeOpenIndex(file_.get(), kindIndexDescriptor()));
        store::storeDropIndex(old.get());
    }
    const store::RecordHandle descriptor = store::storeCreateIndex(file_.get(), 0, 1, store::KeyBytes, 2);
    putI32(header_.data() + HeaderKindIndex, descriptor);
    // The stored header names the new index at once; its counters stay as
    // stored until Close writes them with the row list.
    auto stored = store::storeReadRecord(file_.get(), headerHandle_);
    if (!stored || stored->size() < HeaderLength)
        throw ConvertError("Файл проекта повреждён: нет заголовка проекта");
    putI32(stored->data() + HeaderKindIndex, descriptor);
    store::storeWriteRecord(file_.get(), headerHandle_, stored->data(), HeaderLength);
    store::StoreCursorHandle cursor(store::storeOpenIndex(file_.get(), descriptor));
    for (int n = 1; n <= rowCount_; ++n) {
        const store::RecordHandle h = rowHandles_[static_cast<std::size_t>(n - 1)];
        const auto record = store::storeReadRecord(file_.get(), h);
        if (!record || record->size() < 2)
            throw ConvertError("Файл проекта повреждён: строка " + std::to_string(n) + " не читается");
        store::storeInsertKey(cursor.get(), h, std::span<const std::uint8_t>(record->data(), 2));
    }
}

// Deletes the current row, loading it again if an earlier deletion left just its number. The store
// is changed first, the lists in memory after the commit.
bool COldProject::DeleteRow() {
    if (!MoveTo(current_))
        return false;
    requireWritable();
    const int kind = kind_;
    const store::RecordHandle handle = rowHandles_[static_cast<std::size_t>(current_ - 1)];
    // removeIndexEntry may rebuild the index and put its new handle into header_; if the Operation
    // fails, that handle must not remain.
    const std::vector<std::uint8_t> headerBefore = header_;
    // A record that another slot of a damaged row list also names stays.
    const bool shared = std::count(rowHandles_.begin(), rowHandles_.begin() + rowCount_, handle) > 1;
    try {
        store::detail::Operation op(*file_);
        if (!shared)
            removeIndexEntry(kind, handle);
        if (!shared && store::storeFreeRecord(file_.get(), handle) != 0)
            throw ConvertError("Файл проекта повреждён: строка " + std::to_string(current_) +
                               " не удаляется");
        op.commit();
    } catch (...) {
        header_ = headerBefore;
        throw;
    }
    rowHandles_.erase(rowHandles_.begin() + (current_ - 1));
    rowHandles_.push_back(0);
    --rowCount_;
    findRepeatedRows();
    setHeaderI16(HeaderRowCount, rowCount_);
    // openFile counted a shared record once, for its first row, so dropping one of its slots
    // leaves the counts as they are.
    if (!shared) {
        --kindCounts_[static_cast<std::size_t>(kind)];
        setHeaderI16(HeaderKindCounts + 2 * kind, readI16(header_.data() + HeaderKindCounts + 2 * kind) - 1);
    }
    listChanged_ = changed_ = true;
    // The number now means the row that followed, the new last row if the last one was deleted, or
    // 0 in an empty project. That row is not loaded yet: MoveTo must be called before fields are
    // read.
    current_ = std::min(current_, rowCount_);
    kind_ = -1;
    row_ = OldRow();
    return true;
}

// Null when the project has no row of the kind. The iterator holds a cursor on the kind index, so
// use it while the project stays open and not across DeleteRow, which may drop that index.
std::unique_ptr<KindIterator> COldProject::openKindIterator(int kind) {
    if (!file_ || kind < 0 || kind >= KindCount || kindCounts_[static_cast<std::size_t>(kind)] == 0)
        return nullptr;
    store::StoreCursorHandle cursor(store::storeOpenIndex(file_.get(), kindIndexDescriptor()));
    return std::make_unique<KindIterator>(std::move(cursor), kind,
                                          kindCounts_[static_cast<std::size_t>(kind)]);
}

} // namespace pelta::converter
