/*
 * Quotes names and literals for SQLite and appends the checked parts of a SqlText. A name goes
 * into text_ in brackets and into names_ for the later check, a value becomes "?" in text_ and an
 * entry in params_, so markers and parameters must stay in the same order.
 */
#include "platform/dao/sqltext.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"

namespace pelta::dao {

namespace {

// it's with a single quote as the mark becomes 'it''s'.
std::string quoted(std::string_view text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        if (c == quote)
            out.push_back(quote);
        out.push_back(c);
    }
    out.push_back(quote);
    return out;
}

} // namespace

std::string quoteIdentifier(std::string_view name) {
    return quoted(name, '"');
}

std::string quoteLiteral(std::string_view text) {
    return quoted(text, '\'');
}

std::optional<std::string> unquoted(std::string_view quoted, char quote) {
    if (quoted.size() < 2 || quoted.front() != quote || quoted.back() != quote)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        // Of a doubled quote the first is skipped and the second kept; the loop bound leaves out
        // the closing quote.
        if (quoted[i] == quote && quoted[i + 1] == quote)
            ++i;
        text.push_back(quoted[i]);
    }
    return text;
}

std::string bracketName(std::string_view name) {
    // No escape for brackets is written, so a name holding either one is refused.
    if (name.empty() || name.find(']') != std::string_view::npos || name.find('[') != std::string_view::npos)
        throw DaoException(jet::kInvalidName, "'" + std::string(name) + "' — недопустимое имя.");
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('[');
    out.append(name);
    out.push_back(']');
    return out;
}

SqlText& SqlText::table(std::string_view name) {
    // bracketName() throws before anything is appended, so a refused name leaves the statement as
    // it was.
    text_ += bracketName(name);
    names_.push_back({std::string(name), true});
    return *this;
}

SqlText& SqlText::field(std::string_view name) {
    text_ += bracketName(name);
    names_.push_back({std::string(name), false});
    return *this;
}

SqlText& SqlText::valueList(const std::vector<Variant>& values) {
    text_.push_back('(');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text_ += ", ";
        text_.push_back('?');
        params_.push_back(values[i]);
    }
    // "()" would be a syntax error in Jet; IN (NULL) is valid and matches no row.
    if (values.empty())
        text_ += "NULL";
    text_.push_back(')');
    return *this;
}

} // namespace pelta::dao
