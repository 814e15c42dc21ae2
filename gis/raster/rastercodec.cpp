#include "gis/raster/rastercodec.h"

#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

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
    // Stores the low 32 pending bits every time and moves on only once they
    // are whole, so that the writer takes no branch.
    void put(std::uint32_t code, std::uint32_t width) {
        buffer_ |= static_cast<std::uint64_t>(code) << pending_;
        pending_ += width;
        const auto low = static_cast<std::uint32_t>(buffer_);
        const std::uint8_t word[4] = {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8),
                                      static_cast<std::uint8_t>(low >> 16),
                                      static_cast<std::uint8_t>(low >> 24)};
        std::memcpy(out_, word, 4);
        const std::uint32_t full = pending_ >= 32 ? 32 : 0;
        out_ += full / 8;
        buffer_ >>= full;
        pending_ -= full;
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
    std::uint32_t pending_ = 0;
};
} // namespace

LzwEncoder::LzwEncoder() : child_(std::size_t{kMaxEntry + 1} << 8, 0), keyOf_(kMaxEntry + 1, 0) {}

void LzwEncoder::compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
    if (input.empty())
        return;
    // Every byte but the first ends at most one code; one clear code comes
    // per 3838 entries; then the last string, the end code and a zero code;
    // none wider than 13 bits, and the writer stores 4 bytes at a time.
    // The codes go into the encoder's own buffer, which is never cleared, and
    // only what they fill is appended to the output.
    const std::size_t codes = input.size() + input.size() / (kMaxEntry - kFirstEntry + 1) + 4;
    const std::size_t bound = (codes * 13 + 7) / 8 + 8;
    if (scratchSize_ < bound) {
        scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
        scratchSize_ = bound;
    }
    BitWriter bits(scratch_.get());
    std::uint32_t width = 9;
    std::uint32_t limit = 512;
    std::uint32_t next = kFirstEntry;
    std::uint16_t* const child = child_.data();
    std::uint32_t* const keyOf = keyOf_.data();
    // Empties the slots the generation filled, leaving the table all zero.
    auto forget = [&] {
        for (std::uint32_t k = kFirstEntry; k < next; ++k)
            child[keyOf[k]] = 0;
    };
    std::uint32_t p = input[0];
    const std::uint8_t* in = input.data();
    for (std::size_t i = 1, n = input.size(); i < n; ++i) {
        const std::uint32_t c = in[i];
        const std::uint32_t key = p << 8 | c;
        if (const std::uint32_t k = child[key]; k != 0) {
            p = k;
            continue;
        }
        bits.put(p, width);
        child[key] = static_cast<std::uint16_t>(next);
        keyOf[next] = key;
        p = c;
        if (++next == limit) {
            if (next > kMaxEntry) {
                bits.put(kClear, 13);
                forget();
                width = 9;
                limit = 512;
                next = kFirstEntry;
            } else {
                ++width;
                limit <<= 1;
            }
        }
    }
    bits.put(p, width);
    bits.put(kEnd, width);
    bits.put(0, width);
    forget();
    output.insert(output.end(), scratch_.get(), bits.finish());
}

namespace {
// Copies `n` bytes (at least one) from `from` to `to`, which never overlap:
// up to 64 bytes as two pieces of a power of two, the second ending at n,
// longer strings by memcpy; nothing past to + n is touched.
[[gnu::always_inline]] inline void copyString(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    auto pair = [&](auto size) {
        std::memcpy(to, from, size);
        std::memcpy(to + n - size, from + n - size, size);
    };
    if (n > 64) {
        std::memcpy(to, from, n);
    } else if (n > 32) {
        pair(std::integral_constant<std::size_t, 32>{});
    } else if (n > 16) {
        pair(std::integral_constant<std::size_t, 16>{});
    } else if (n >= 8) {
        pair(std::integral_constant<std::size_t, 8>{});
    } else if (n >= 4) {
        pair(std::integral_constant<std::size_t, 4>{});
    } else {
        to[0] = from[0];
        if (n > 1) {
            to[1] = from[1];
            to[n - 1] = from[n - 1];
        }
    }
}
} // namespace

// Every table entry is a string already in the output: its place and length
// there, so that writing it again is a copy. The entry made after a string is
// the string before it and its own first byte, which lie side by side.
CodecStatus lzwDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced) {
    produced = 0;
    std::uint32_t offset[4096];
    std::uint32_t length[4096];
    const std::uint8_t* in = input.data();
    const std::size_t inSize = input.size();
    std::uint8_t* const out = output.data();
    const std::size_t outSize = output.size();
    std::size_t inPos = 0;
    std::uint64_t bits = 0;
    int count = 0;
    int width = 9;
    // Reads the next code; false when its bits pass the end of the input.
    auto readCode = [&](int& code) {
        if (count < width) {
            if (inPos + 8 <= inSize) {
                std::uint64_t word = 0;
                for (int k = 0; k < 8; ++k)
                    word |= static_cast<std::uint64_t>(in[inPos + k]) << (8 * k);
                const int take = (63 - count) / 8;
                bits |= (word & ((std::uint64_t{1} << (8 * take)) - 1)) << count;
                inPos += static_cast<std::size_t>(take);
                count += 8 * take;
            } else {
                while (count < width && inPos < inSize) {
                    bits |= static_cast<std::uint64_t>(in[inPos++]) << count;
                    count += 8;
                }
                if (count < width)
                    return false;
            }
        }
        code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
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
        if (produced >= outSize)
            return CodecStatus::OutputOverrun;
        out[produced] = static_cast<std::uint8_t>(code);
        std::size_t previousAt = produced++;
        std::uint32_t previousLength = 1;
        for (;;) {
            if (!readCode(code))
                return CodecStatus::NoEndCode;
            if (code == kClear)
                break;
            if (code == kEnd)
                return CodecStatus::Ok;
            if (next > kMaxEntry)
                return CodecStatus::BadCode;
            std::uint32_t n = 0;
            if (code < kClear) {
                if (produced >= outSize)
                    return CodecStatus::OutputOverrun;
                out[produced] = static_cast<std::uint8_t>(code);
                n = 1;
            } else if (code < next) {
                n = length[code];
                if (n > outSize - produced)
                    return CodecStatus::OutputOverrun;
                copyString(out + produced, out + offset[code], n);
            } else if (code == next) {
                // The previous string followed by its own first byte.
                n = previousLength + 1;
                if (n > outSize - produced)
                    return CodecStatus::OutputOverrun;
                copyString(out + produced, out + previousAt, previousLength);
                out[produced + previousLength] = out[previousAt];
            } else {
                return CodecStatus::BadCode;
            }
            offset[next] = static_cast<std::uint32_t>(previousAt);
            length[next] = previousLength + 1;
            ++next;
            if (next == (1 << width) - 1 && width < 13)
                ++width;
            previousAt = produced;
            previousLength = n;
            produced += n;
        }
    }
}

namespace {
// Each byte value, then the bytes a piece copied from the last one reads on.
struct Literals {
    std::uint8_t bytes[256 + 32];
};
constexpr Literals kLiterals = [] {
    Literals literals{};
    for (int i = 0; i < 256; ++i)
        literals.bytes[i] = static_cast<std::uint8_t>(i);
    return literals;
}();

// Copies `n` bytes (at least one) from `from` to `to` in pieces of 32 bytes
// that run on past to + n: what they carry there is written over by the
// strings that follow. A piece may read bytes past from + n that an earlier
// piece has just written; those land past to + n only. Both halves of a piece
// are read before either is written, as source and destination may overlap.
[[gnu::always_inline]] inline void copyPieces(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    // Halves of register size: a 32-byte array would go through the stack.
    using Half = std::uint8_t __attribute__((vector_size(16)));
    std::size_t k = 0;
    do {
        Half low, high;
        std::memcpy(&low, from + k, 16);
        std::memcpy(&high, from + k + 16, 16);
        std::memcpy(to + k, &low, 16);
        std::memcpy(to + k + 16, &high, 16);
        k += 32;
    } while (k < n);
}

struct Decoded {
    CodecStatus status;
    std::size_t produced;
};

// Every table entry, single bytes included, is a string to copy: where it
// starts and its length, so that every code takes the same path. A code may
// name the entry it makes itself, the string before it and that string's own
// first byte: the copy then reads that byte where it has just been written.
// Once `needed` bytes are written the strings are only counted, and the
// stream is still checked to its end.
Decoded decodeWithSlack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                        std::size_t needed) {
    const std::uint8_t* source[kMaxEntry + 1];
    std::uint32_t length[kMaxEntry + 1];
    for (int c = 0; c < 256; ++c) {
        source[c] = kLiterals.bytes + c;
        length[c] = 1;
    }
    const std::uint8_t* const in = input.data();
    const std::size_t inSize = input.size();
    std::uint8_t* const out = output.data();
    const std::size_t outSize = output.size();
    std::size_t produced = 0;
    std::size_t inPos = 0;
    std::uint64_t bits = 0;
    int count = 0;
    int width = 9;
    std::uint32_t mask = 511;
    // Reads the next code; false when its bits pass the end of the input.
    // Far from the end the buffer is topped up with whole bytes from an
    // 8-byte read at every code, without a branch on how many it lacks;
    // bits past the whole bytes are read again, the same, the next time.
    auto readCode = [&](std::uint32_t& code) {
        if (inPos + 8 <= inSize) [[likely]] {
            std::uint64_t word = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&word, in + inPos, 8);
            } else {
                for (int k = 0; k < 8; ++k)
                    word |= static_cast<std::uint64_t>(in[inPos + k]) << (8 * k);
            }
            bits |= word << count;
            inPos += static_cast<std::size_t>((63 - count) >> 3);
            count |= 56;
        } else if (count < width) {
            while (count < width && inPos < inSize) {
                bits |= static_cast<std::uint64_t>(in[inPos++]) << count;
                count += 8;
            }
            if (count < width)
                return false;
        }
        code = static_cast<std::uint32_t>(bits) & mask;
        bits >>= width;
        count -= width;
        return true;
    };
    // Strings are copied while they end within `limit`; the one that passes
    // it is copied too, and the rest only counted.
    const std::size_t limit = std::min(needed, outSize);
    std::uint32_t next = kFirstEntry;
    std::uint32_t widen = 511; // the entry from which codes take a bit more
    std::uint32_t code = 0;
    std::uint32_t previousLength = 1;
    // Starts a table generation at its first code, a single byte; false
    // with `status` set when the stream ends there or is damaged.
    CodecStatus status = CodecStatus::Ok;
    auto firstCode = [&] {
        for (;;) {
            width = 9;
            mask = 511;
            next = kFirstEntry;
            widen = 511;
            if (!readCode(code))
                status = CodecStatus::NoEndCode;
            else if (code == kClear)
                continue;
            else if (code == kEnd)
                status = CodecStatus::Ok;
            else if (code >= kFirstEntry)
                status = CodecStatus::BadCode;
            else if (produced >= outSize)
                status = CodecStatus::OutputOverrun;
            else
                return true;
            return false;
        }
    };
    // Takes the next code of a generation: false at a clear code, and at the
    // end of the stream or damage, which set `ended` and `status`.
    bool ended = false;
    auto nextCode = [&] {
        if (!readCode(code)) [[unlikely]] {
            status = CodecStatus::NoEndCode;
            ended = true;
            return false;
        }
        // Clear, end, a code past the entry this one makes, a full table.
        if (code - kClear < 2 || code > next || next > kMaxEntry) [[unlikely]] {
            status = code - kClear < 2 ? CodecStatus::Ok : CodecStatus::BadCode;
            ended = code != kClear;
            return false;
        }
        return true;
    };
    auto madeEntry = [&] {
        if (++next == widen) {
            ++width;
            mask = mask << 1 | 1;
            widen = widen << 1 | 1;
        }
    };
    // The strings copied.
    for (;;) {
        if (!firstCode())
            return {status, produced};
        out[produced] = static_cast<std::uint8_t>(code);
        const std::uint8_t* previous = out + produced++;
        previousLength = 1;
        if (produced >= limit)
            goto counting;
        for (;;) {
            if (!nextCode()) {
                if (ended)
                    return {status, produced};
                break;
            }
            length[next] = previousLength + 1;
            source[next] = previous;
            const std::uint32_t n = length[code];
            if (n > outSize - produced) [[unlikely]]
                return {CodecStatus::OutputOverrun, produced};
            const std::uint8_t* const from = source[code];
            std::uint8_t* const to = out + produced;
            to[0] = from[0]; // where a code naming its own entry reads it
            copyPieces(to, from, n);
            previous = to;
            madeEntry();
            previousLength = n;
            produced += n;
            if (produced >= limit) [[unlikely]]
                goto counting;
        }
    }
counting: // the strings only counted
    for (;;) {
        while (nextCode()) {
            length[next] = previousLength + 1;
            const std::uint32_t n = length[code];
            if (n > outSize - produced)
                return {CodecStatus::OutputOverrun, produced};
            madeEntry();
            previousLength = n;
            produced += n;
        }
        if (ended || !firstCode())
            return {status, produced};
        ++produced;
        previousLength = 1;
    }
}
} // namespace

CodecStatus lzwDecodeWithSlack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                               std::size_t& produced, std::size_t needed) {
    const Decoded decoded = decodeWithSlack(input, output, needed);
    produced = decoded.produced;
    return decoded.status;
}

} // namespace pelta::raster
