#pragma once
// A text field of the network's records kept as one pointer: an empty text
// takes no storage, and equal texts share one copy in a pool that lives as
// long as the process (the pool keeps each distinct value once). Reads as a
// const std::string.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace pelta::model {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text) : value_(pooled(text)) {}
    SharedText(const std::string& text) : value_(pooled(text)) {}
    SharedText(const char* text) : value_(pooled(text ? std::string_view(text) : std::string_view())) {}

    SharedText& operator=(std::string_view text) {
        value_ = pooled(text);
        return *this;
    }
    SharedText& operator=(const std::string& text) { return *this = std::string_view(text); }
    SharedText& operator=(const char* text) {
        return *this = (text ? std::string_view(text) : std::string_view());
    }

    const std::string& str() const { return value_ ? *value_ : emptyText(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return value_ == nullptr; }
    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    void clear() { value_ = nullptr; }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    char operator[](std::size_t n) const { return str()[n]; }

    // Equal values share one copy, so equal pointers mean equal texts.
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.value_ == b.value_; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    // The pool's copy of `text`; null for an empty text. Safe from any thread.
    static const std::string* pooled(std::string_view text);
    static const std::string& emptyText();

    const std::string* value_ = nullptr;
};

} // namespace pelta::model
