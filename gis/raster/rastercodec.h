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
#include <memory>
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

// The encoder's string table: a direct table from (prefix code, byte) to the
// code of the entry made for it (0 for none), 4096 × 256 codes, and each
// code's own (prefix, byte), by which a clear code or the end of a block
// empties just the slots its generation filled. One serves a whole conversion.
class LzwEncoder {
public:
    LzwEncoder();
    // Appends the LZW stream of `input` (at least one byte) to `output`.
    void compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);

private:
    std::vector<std::uint16_t> child_; // [prefix << 8 | byte]
    std::vector<std::uint32_t> keyOf_; // [code]: prefix << 8 | byte it was made for
    std::unique_ptr<std::uint8_t[]> scratch_; // the codes of one input
    std::size_t scratchSize_ = 0;
};

// Decodes one LZW stream up to its end code into `output`.
CodecStatus lzwDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      std::size_t& produced);

// Bytes after the output that lzwDecodeWithSlack may write.
inline constexpr std::size_t kLzwSlack = 64;
// The same, faster: strings are copied in whole pieces that may run on up to
// kLzwSlack bytes past their end, so `output` must be followed by that many
// writable bytes, and the bytes from `produced` on, up to kLzwSlack past the
// end of `output`, are left undefined. Only the first `needed` bytes are
// sure to be written: strings after them are counted but not copied, while
// the status and `produced` stay those of the whole stream.
CodecStatus lzwDecodeWithSlack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                               std::size_t& produced, std::size_t needed = SIZE_MAX);

} // namespace pelta::raster
