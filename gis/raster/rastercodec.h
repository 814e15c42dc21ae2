#pragma once
// The two block codings of the raster files: a byte run-length coding (count
// bytes 0xC0 + n followed by the value) and an LZW coding with codes of 9 to 13
// bits packed least significant bit first (256 clear, 257 end, 258 onward the
// table). The encoders write what the old files hold bit for bit; the decoders
// take the sizes of their input and output and stop with an error on damaged
// data instead of reading or writing past either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelta::raster {

enum class CodecStatus {
    Ok,
    TruncatedItem, // a count item or a code cut off at the end of the input
    BadCode,       // a code beyond the entries defined so far
    NoEndCode,     // the input ended before the end code
    OutputOverrun, // the data decode to more bytes than the output holds
};

const char* codecStatusText(CodecStatus status);

// Appends the run-length coding of `input` (at least one byte) to `output`.
void rleEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);
// Decodes `input` into `output`; `produced` is the number of bytes written.
CodecStatus rleDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced);

// The encoder's string table: an open-addressed hash from (prefix code, byte)
// to the entry's code. One serves a whole conversion; every block and every
// clear code start it empty by a new generation stamp instead of a sweep.
class LzwEncoder {
public:
    LzwEncoder();
    // Appends the LZW stream of `input` (at least one byte) to `output`.
    void compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);

private:
    static constexpr int kSlotBits = 14;
    static constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
    struct Slot {
        std::uint32_t key; // prefix << 8 | byte
        std::uint16_t code;
        std::uint16_t stamp; // the generation the slot was filled in
    };
    void newGeneration();
    std::vector<Slot> slots_;
    std::uint16_t stamp_ = 0;
};

// Decodes one LZW stream up to its end code into `output`.
CodecStatus lzwDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced);

} // namespace pelta::raster
