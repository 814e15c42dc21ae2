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

// Packs codes least significant bit first into a buffer sized beforehand.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    void put(std::uint32_t code, int width) {
        buffer_ |= static_cast<std::uint64_t>(code) << pending_;
        pending_ += width;
        if (pending_ >= 32) {
            for (int k = 0; k < 4; ++k)
                out_[k] = static_cast<std::uint8_t>(buffer_ >> (8 * k));
            out_ += 4;
            buffer_ >>= 32;
            pending_ -= 32;
        }
    }
    // Writes the whole bytes still pending (the last partial byte is dropped)
    // and returns the end of the written data.
    std::uint8_t* finish() {
        while (pending_ > 7) {
            *out_++ = static_cast<std::uint8_t>(buffer_);
            buffer_ >>= 8;
            pending_ -= 8;
        }
        return out_;
    }

private:
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    int pending_ = 0;
};
} // namespace

LzwEncoder::LzwEncoder() : slots_(std::size_t{1} << kSlotBits, Slot{0, 0, 0}) {}

void LzwEncoder::newGeneration() {
    if (++stamp_ == 0) { // the stamps went round: no slot may look filled
        for (Slot& slot : slots_)
            slot.stamp = 0;
        stamp_ = 1;
    }
}

void LzwEncoder::compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
    if (input.empty())
        return;
    // Every byte but the first ends at most one code; one clear code comes
    // per 3838 entries; then the last string, the end code and a zero code;
    // none wider than 13 bits, and the writer stores 4 bytes at a time.
    const std::size_t codes = input.size() + input.size() / (kMaxEntry - kFirstEntry + 1) + 4;
    const std::size_t start = output.size();
    output.resize(start + (codes * 13 + 7) / 8 + 8);
    BitWriter bits(output.data() + start);
    int width = 9;
    std::uint32_t limit = 512;
    std::uint32_t next = kFirstEntry;
    newGeneration();
    Slot* const slots = slots_.data();
    std::uint32_t p = input[0];
    const std::uint8_t* in = input.data();
    for (std::size_t i = 1, n = input.size(); i < n; ++i) {
        const std::uint32_t c = in[i];
        const std::uint32_t key = p << 8 | c;
        std::uint32_t h = (key * 0x9E3779B1u) >> (32 - kSlotBits);
        bool known = false;
        for (; slots[h].stamp == stamp_; h = (h + 1) & kSlotMask) {
            if (slots[h].key == key) {
                known = true;
                break;
            }
        }
        if (known) {
            p = slots[h].code;
            continue;
        }
        bits.put(p, width);
        slots[h] = {key, static_cast<std::uint16_t>(next), stamp_};
        if (next == kMaxEntry) {
            bits.put(kClear, 13);
            width = 9;
            limit = 512;
            next = kFirstEntry;
            newGeneration();
        } else if (++next == limit) {
            ++width;
            limit <<= 1;
        }
        p = c;
    }
    bits.put(p, width);
    bits.put(kEnd, width);
    bits.put(0, width);
    output.resize(static_cast<std::size_t>(bits.finish() - output.data()));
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
