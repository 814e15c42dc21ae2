#pragma once
// A text a kept record holds in one pointer, and the blocks that store such
// texts. A record of 10^5 keeps many short texts: one pointer each instead of
// a std::string, the characters one after another in blocks that never move.

#include "platform/text/letterbytes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine::lookups {

// Null-terminated characters stored elsewhere, which outlive the record: a
// TextArena's, a literal's, or a string that does not change meanwhile (see
// borrow). Null is the empty text. A text stops at its first null character.
class CompactText {
public:
    CompactText() = default;
    template <std::size_t N> CompactText(const char (&literal)[N]) : text_(N > 1 ? literal : nullptr) {}
    // A std::string would leave the pointer to its own characters.
    CompactText(const std::string&) = delete;
    CompactText(std::string&&) = delete;

    // The characters of `text`, which must outlive the record and not change.
    static CompactText borrow(const std::string& text) {
        return CompactText(text.empty() ? nullptr : text.c_str());
    }
    // Characters known to end in a null, which outlive the record (a literal passed on, say).
    static CompactText fromTerminated(const char* text) { return CompactText(text); }

    std::string_view view() const { return text_ ? std::string_view(text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    void clear() { text_ = nullptr; }
    bool empty() const { return text_ == nullptr || *text_ == '\0'; }
    std::size_t size() const { return view().size(); }
    const char* data() const { return text_ ? text_ : ""; }
    const char* c_str() const { return data(); }
    char operator[](std::size_t i) const { return data()[i]; }
    char front() const { return *data(); }
    std::string_view::const_iterator begin() const { return view().begin(); }
    std::string_view::const_iterator end() const { return view().end(); }

    friend bool operator==(CompactText a, CompactText b) { return a.view() == b.view(); }
    friend bool operator==(CompactText a, std::string_view b) { return a.view() == b; }
    friend bool operator==(CompactText a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(CompactText a, const std::string& b) { return a.view() == b; }
    friend std::string operator+(const std::string& a, CompactText b) { return a + std::string(b.view()); }
    friend std::string operator+(CompactText a, const std::string& b) { return std::string(a.view()) + b; }
    friend std::string operator+(const char* a, CompactText b) { return a + std::string(b.view()); }
    friend std::string operator+(CompactText a, const char* b) { return std::string(a.view()) + b; }
    friend std::string operator+(CompactText a, char b) { return std::string(a.view()) + b; }
    friend std::string operator+(char a, CompactText b) { return a + std::string(b.view()); }

private:
    explicit CompactText(const char* text) : text_(text) {}
    const char* text_ = nullptr;
};

// A text kept with a byte per Cyrillic letter (pelta::text::letters), for a long
// name a record keeps but few read: one pointer, null for the empty text,
// spelled out again on each read.
class SpelledText {
public:
    SpelledText() = default;
    bool empty() const { return bytes_ == nullptr; }
    std::string str() const {
        if (bytes_ == nullptr)
            return {};
        std::string buffer;
        const char* at = bytes_;
        const std::string_view text = pelta::text::letters::takeText(at, buffer);
        return text.data() == buffer.data() ? std::move(buffer) : std::string(text);
    }
    operator std::string() const { return str(); }

private:
    friend class TextArena;
    explicit SpelledText(const char* bytes) : bytes_(bytes) {}
    const char* bytes_ = nullptr;
};

// The stored texts, one after another in blocks that never move; the texts
// live until clear() or the arena's end.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    TextArena(TextArena&&) noexcept = default;
    TextArena& operator=(TextArena&&) noexcept = default;

    // A copy of `text` up to its first null character; the empty text stores
    // nothing, and a text of one byte (a state, a pipe, a code) points into a
    // table shared by all arenas.
    CompactText store(std::string_view text) {
        text = untilNull(text);
        if (text.empty())
            return {};
        if (text.size() == 1)
            return CompactText::fromTerminated(kOneByteTexts[static_cast<unsigned char>(text[0])].data());
        return CompactText::fromTerminated(keep(text));
    }
    // `text` up to its first null character, spelled with a byte per
    // Cyrillic letter; the empty text stores nothing.
    SpelledText spell(std::string_view text) {
        text = untilNull(text);
        if (text.empty())
            return {};
        spelling_.clear();
        pelta::text::letters::putText(spelling_, text);
        return SpelledText(keep(spelling_));
    }
    void clear() {
        blocks_.clear();
        end_ = nullptr;
        free_ = 0;
    }
    // Every text gone, the first block kept for the next ones.
    void reuse() {
        if (blocks_.empty())
            return;
        blocks_.resize(1);
        end_ = blocks_.front().get();
        free_ = kBlockSize;
    }

private:
    // A stored text stops at its first null character.
    static std::string_view untilNull(std::string_view text) {
        return text.substr(0, std::min(text.size(), text.find('\0')));
    }
    // A copy of `text`'s bytes with a null after them.
    const char* keep(std::string_view text) {
        const std::size_t need = text.size() + 1;
        if (need > free_) {
            const std::size_t size = std::max(kBlockSize, need);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            end_ = blocks_.back().get();
            free_ = size;
        }
        char* at = end_;
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\0';
        end_ += need;
        free_ -= need;
        return at;
    }

    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr auto kOneByteTexts = [] {
        std::array<std::array<char, 2>, 256> texts{};
        for (std::size_t c = 0; c < texts.size(); ++c)
            texts[c][0] = static_cast<char>(c);
        return texts;
    }();
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* end_ = nullptr;
    std::size_t free_ = 0;
    std::string spelling_;
};

} // namespace pelta::engine::lookups
