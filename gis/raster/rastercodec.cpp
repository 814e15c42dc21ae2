#include "gis/raster/rastercodec.h"

namespace pelta::raster {

const char* codecStatusText(CodecStatus status) {
    switch (status) {
    case CodecStatus::Ok:
        return "без ошибок";
    case CodecStatus::TruncatedItem:
        return "данные оборваны на середине элемента";
    case CodecStatus::BadCode:
        return "код вне таблицы";
    case CodecStatus::NoEndCode:
        return "нет кода конца";
    case CodecStatus::OutputOverrun:
        return "данные длиннее блока";
    }
    return "";
}

namespace {
void putRun(std::vector<std::uint8_t>& out, std::uint8_t byte, int n) {
    if (n > 1 || byte >= 192) {
        out.push_back(static_cast<std::uint8_t>(192 + n));
        out.push_back(byte);
    } else {
        out.push_back(byte);
    }
}
} // namespace

void rleEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
    if (input.empty())
        return;
    std::uint8_t runByte = input[0];
    int n = 0;
    bool closed = false; // the last step wrote a run of 63
    for (std::uint8_t byte : input) {
        if (closed) {
            runByte = byte;
            n = 1;
            closed = false;
        } else if (byte == runByte) {
            if (n < 62) {
                ++n;
            } else {
                output.push_back(255);
                output.push_back(byte);
                closed = true;
            }
        } else {
            putRun(output, runByte, n);
            runByte = byte;
            n = 1;
        }
    }
    if (!closed)
        putRun(output, runByte, n);
}

CodecStatus rleDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced) {
    produced = 0;
    std::size_t i = 0;
    while (i < input.size()) {
        const std::uint8_t byte = input[i++];
        if (byte < 192) {
            if (produced >= output.size())
                return CodecStatus::OutputOverrun;
            output[produced++] = byte;
            continue;
        }
        if (i >= input.size())
            return CodecStatus::TruncatedItem;
        const std::uint8_t value = input[i++];
        const std::size_t count = byte - 192u;
        if (count > output.size() - produced)
            return CodecStatus::OutputOverrun;
        for (std::size_t k = 0; k < count; ++k)
            output[produced++] = value;
    }
    return CodecStatus::Ok;
}

namespace {
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstEntry = 258;
constexpr int kMaxEntry = 4095;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(int code, int width) {
        buffer_ |= static_cast<std::uint32_t>(code) << pending_;
        pending_ += width;
        while (pending_ > 7) {
            out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
            buffer_ >>= 8;
            pending_ -= 8;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t buffer_ = 0;
    int pending_ = 0;
};
} // namespace

LzwEncoder::LzwEncoder() : slots_(kSlots) {}

void LzwEncoder::resetSlots() {
    for (Slot& slot : slots_)
        slot.code = -1;
}

int LzwEncoder::findSlot(int prefix, int byte) const {
    int h = prefix ^ (byte << 4);
    const int step = h == 0 ? 1 : kSlots - h;
    while (slots_[h].code != -1 && (slots_[h].prefix != prefix || slots_[h].byte != byte)) {
        h -= step;
        if (h < 0)
            h += kSlots;
    }
    return h;
}

void LzwEncoder::compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
    if (input.empty())
        return;
    BitWriter bits(output);
    int width = 9;
    int limit = 512;
    int next = kFirstEntry;
    resetSlots();
    int p = input[0];
    for (std::size_t i = 1; i < input.size(); ++i) {
        const int c = input[i];
        const int h = findSlot(p, c);
        if (slots_[h].code != -1) {
            p = slots_[h].code;
            continue;
        }
        bits.put(p, width);
        const int stored = next;
        slots_[h] = {static_cast<std::int16_t>(stored), static_cast<std::uint16_t>(p),
                     static_cast<std::uint8_t>(c)};
        ++next;
        if (next == limit) {
            ++width;
            limit = 1 << width;
        }
        if (stored == kMaxEntry) {
            bits.put(kClear, width);
            width = 9;
            limit = 512;
            next = kFirstEntry;
            resetSlots();
        }
        p = c;
    }
    bits.put(p, width);
    bits.put(kEnd, width);
    bits.put(0, width);
}

CodecStatus lzwDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced) {
    produced = 0;
    std::array<std::uint16_t, 4096> prefix{};
    std::array<std::uint8_t, 4096> suffix{};
    std::array<std::uint8_t, 4096> stack{};
    const std::size_t totalBits = input.size() * 8;
    std::size_t bitPos = 0;
    int width = 9;
    // Reads the next code; false when its bits pass the end of the input.
    auto readCode = [&](int& code) {
        if (bitPos + width > totalBits)
            return false;
        std::uint32_t value = 0;
        for (int k = 0; k < width; k += 8) {
            const std::size_t at = bitPos + k;
            std::uint32_t chunk = input[at / 8] >> (at % 8);
            if (at / 8 + 1 < input.size())
                chunk |= static_cast<std::uint32_t>(input[at / 8 + 1]) << (8 - at % 8);
            value |= (chunk & 0xFF) << k;
        }
        code = static_cast<int>(value & ((1u << width) - 1));
        bitPos += width;
        return true;
    };
    // Writes the string of `code` (below `next`); `first` gets its first byte.
    auto writeString = [&](int code, std::uint8_t& first) {
        int depth = 0;
        while (code >= kFirstEntry) {
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        first = static_cast<std::uint8_t>(code);
        if (static_cast<std::size_t>(depth) + 1 > output.size() - produced)
            return false;
        output[produced++] = first;
        while (depth > 0)
            output[produced++] = stack[--depth];
        return true;
    };

    for (;;) { // one table generation per pass
        width = 9;
        int next = kFirstEntry;
        int code = 0;
        if (!readCode(code))
            return CodecStatus::NoEndCode;
        if (code == kEnd)
            return CodecStatus::Ok;
        if (code == kClear)
            continue;
        if (code >= kFirstEntry)
            return CodecStatus::BadCode;
        if (produced >= output.size())
            return CodecStatus::OutputOverrun;
        output[produced++] = static_cast<std::uint8_t>(code);
        int previous = code;
        for (;;) {
            if (!readCode(code))
                return CodecStatus::NoEndCode;
            if (code == kClear)
                break;
            if (code == kEnd)
                return CodecStatus::Ok;
            if (next > kMaxEntry)
                return CodecStatus::BadCode;
            std::uint8_t first = 0;
            if (code < next) {
                if (!writeString(code, first))
                    return CodecStatus::OutputOverrun;
            } else if (code == next) {
                if (!writeString(previous, first))
                    return CodecStatus::OutputOverrun;
                if (produced >= output.size())
                    return CodecStatus::OutputOverrun;
                output[produced++] = first;
            } else {
                return CodecStatus::BadCode;
            }
            prefix[next] = static_cast<std::uint16_t>(previous);
            suffix[next] = first;
            ++next;
            if (next == (1 << width) - 1 && width < 13)
                ++width;
            previous = code;
        }
    }
}

} // namespace pelta::raster
