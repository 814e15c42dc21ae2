/*
 * Translates a field's rule into an SQL condition and finds the rule again in a table's SQL. The
 * rule is first split into tokens; then one method per precedence level, from OR down to a single
 * condition, consumes them through a shared position and returns the SQL of its part. Anything
 * outside this grammar throws kSyntaxError, so no partial SQL is returned. The original wording is
 * kept in the constraint name, from which validationRuleIn recovers it.
 */
#include "platform/dao/validationrule.h"

#include <cctype>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

namespace {

// Word is stored in upper case, which makes keywords case-insensitive. Text holds the content
// without its quotes and with doubled quotes undone. End closes the list, so there is a token to
// look at even after the last real one.
struct Token {
    enum Kind { Word, Number, Text, Operator, Open, Close, End } kind;
    std::string text;
};

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, so counting them as letters keeps such
// a character whole. The parameter is unsigned because isalpha is undefined for negative char
// values.
bool isWordChar(unsigned char c) {
    return std::isalpha(c) || c >= 0x80;
}

// Keeps views of the caller's strings, which must outlive the parser. Tokenizing happens in the
// constructor, so that can already throw. The position is not reset, so parse() is meant for one
// call per object.
class RuleParser {
public:
    RuleParser(std::string_view rule, std::string_view column) : rule_(rule), column_(column) { tokenize(); }

    std::string parse() {
        // Only the End token is there: the rule is empty or blank.
        if (tokens_.size() == 1)
            fail();
        std::string sql = orExpr();
        // A complete condition was read but tokens remain, as in ">0)" or ">=0 >=1".
        if (peek().kind != Token::End)
            fail();
        return sql;
    }

private:
    [[noreturn]] void fail() const {
        throw DaoException(jet::kSyntaxError,
                           "Синтаксическая ошибка в условии на значение '" + std::string(rule_) + "'.");
    }

    void tokenize() {
        std::size_t i = 0;
        while (i < rule_.size()) {
            const unsigned char c = static_cast<unsigned char>(rule_[i]);
            if (std::isspace(c)) {
                ++i;
            } else if (c == '(' || c == ')') {
                tokens_.push_back({c == '(' ? Token::Open : Token::Close, std::string(1, char(c))});
                ++i;
            } else if (c == '<' || c == '>' || c == '=') {
                std::string op(1, char(c));
                // Takes a second character only for <=, >= and <>. An "=" stands alone, so "=>5"
                // becomes two operators and is refused when a value is expected.
                if (i + 1 < rule_.size() && c != '=' &&
                    (rule_[i + 1] == '=' || (c == '<' && rule_[i + 1] == '>')))
                    op += rule_[i + 1];
                i += op.size();
                tokens_.push_back({Token::Operator, op});
            } else if (c == '"' || c == '\'') {
                std::string text;
                ++i;
                for (;;) {
                    // The text ran out before its closing quote.
                    if (i >= rule_.size())
                        fail();
                    // A doubled quote of the kind that opened the text stands for one such
                    // character: 'it''s' gives it's. The other kind of quote is ordinary text.
                    if (rule_[i] == char(c)) {
                        if (i + 1 < rule_.size() && rule_[i + 1] == char(c)) {
                            text += char(c);
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    text += rule_[i++];
                }
                tokens_.push_back({Token::Text, text});
            } else if (std::isdigit(c) || c == '.' || c == '-' || c == '+') {
                // A sign is part of the number, as the grammar has no arithmetic. number() moves i
                // past what it reads.
                tokens_.push_back({Token::Number, number(i)});
            } else if (isWordChar(c)) {
                std::size_t end = i;
                while (end < rule_.size() && isWordChar(static_cast<unsigned char>(rule_[end])))
                    ++end;
                tokens_.push_back({Token::Word, text::toUpper(rule_.substr(i, end - i))});
                i = end;
            } else {
                fail();
            }
        }
        tokens_.push_back({Token::End, {}});
    }

    // [+-]digits[.digits][E[+-]digits], at least one digit before the exponent.
    std::string number(std::size_t& i) {
        const std::size_t start = i;
        auto digits = [&] {
            const std::size_t from = i;
            while (i < rule_.size() && std::isdigit(static_cast<unsigned char>(rule_[i])))
                ++i;
            return i - from;
        };
        if (rule_[i] == '-' || rule_[i] == '+')
            ++i;
        std::size_t mantissa = digits();
        if (i < rule_.size() && rule_[i] == '.') {
            ++i;
            mantissa += digits();
        }
        // A lone sign or point has no digits; this also guarantees that text[1] exists below when
        // the number starts with a minus.
        if (mantissa == 0)
            fail();
        if (i < rule_.size() && (rule_[i] == 'e' || rule_[i] == 'E')) {
            ++i;
            if (i < rule_.size() && (rule_[i] == '-' || rule_[i] == '+'))
                ++i;
            if (digits() == 0)
                fail();
        }
        // A letter directly after the number, as in "1x", would otherwise start a separate word.
        if (i < rule_.size() && isWordChar(static_cast<unsigned char>(rule_[i])))
            fail();
        std::string text(rule_.substr(start, i - start));
        // Brings the number to one plain form: "+2" becomes "2", ".5" becomes "0.5", "-.5" becomes
        // "-0.5" and "5." becomes "5.0".
        if (text.front() == '+')
            text.erase(0, 1);
        if (text.front() == '.' || (text.front() == '-' && text[1] == '.'))
            text.insert(text.front() == '-' ? 1 : 0, "0");
        if (text.back() == '.')
            text += '0';
        return text;
    }

    const Token& peek() const { return tokens_[at_]; }
    // Stays on End once it is reached, so a rule that breaks off, such as ">=", gives value() an
    // End token to refuse and not an index past the list.
    const Token& next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    bool word(const char* w) {
        if (peek().kind == Token::Word && peek().text == w) {
            ++at_;
            return true;
        }
        return false;
    }

    // AND is read one level deeper, so it binds tighter than OR. SQL ranks them the same way, so
    // the pieces can be joined without extra parentheses.
    std::string orExpr() {
        std::string sql = andExpr();
        while (word("OR"))
            sql += " OR " + andExpr();
        return sql;
    }
    std::string andExpr() {
        std::string sql = notExpr();
        while (word("AND"))
            sql += " AND " + notExpr();
        return sql;
    }
    // Calls itself, so repeated Not is accepted. Each condition below brings its own parentheses,
    // which fixes what NOT applies to.
    std::string notExpr() {
        if (word("NOT"))
            return "NOT " + notExpr();
        return primary();
    }
    std::string value() {
        const Token& t = next();
        if (t.kind == Token::Number)
            return t.text;
        if (t.kind == Token::Text)
            return quoteLiteral(t.text);
        fail();
    }
    std::string primary() {
        const std::string q(column_);
        if (peek().kind == Token::Open) {
            ++at_;
            std::string sql = "(" + orExpr() + ")";
            if (next().kind != Token::Close)
                fail();
            return sql;
        }
        if (word("BETWEEN")) {
            // The And between the bounds is consumed here, before andExpr can take it as a
            // connective: in "Between 0 And 5 And <>3" only the second And joins conditions.
            std::string low = value();
            if (!word("AND"))
                fail();
            return "(" + q + " BETWEEN " + low + " AND " + value() + ")";
        }
        if (word("IS")) {
            const bool negated = word("NOT");
            if (!word("NULL"))
                fail();
            return "(" + q + (negated ? " IS NOT NULL)" : " IS NULL)");
        }
        // A value without an operator means equality, so "5" gives "p"=5.
        std::string op = "=";
        if (peek().kind == Token::Operator)
            op = next().text;
        return "(" + q + op + value() + ")";
    }

    std::string_view rule_;
    std::string_view column_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

} // namespace

std::string validationRuleSql(std::string_view rule, std::string_view column) {
    return RuleParser(rule, column).parse();
}

// The rule comes last and runs to the end of the name, so it may itself contain "!".
std::string validationRuleCheckName(std::string_view field, std::string_view rule) {
    return "rule:" + std::string(field) + "!" + std::string(rule);
}

// Looks for the start of the constraint name in the raw SQL text. The prefix is built by the same
// naming and quoting functions, so changing the name format affects how existing tables are read.
std::string validationRuleIn(std::string_view createSql, std::string_view field) {
    const std::string start = quoteIdentifier(validationRuleCheckName(field, ""));
    // The quoted name without its closing quote: "rule:<field>!
    const std::string prefix = start.substr(0, start.size() - 1);
    const std::size_t at = createSql.find(prefix);
    if (at == std::string_view::npos)
        return {};
    std::string rule;
    for (std::size_t i = at + prefix.size(); i < createSql.size(); ++i) {
        // Inside the quoted name a doubled quote is one quote of the rule, and a single one ends
        // it. For a rule ending in "О", the name ends in three quotes: two give the rule's last
        // quote and the third closes the name.
        if (createSql[i] == '"') {
            if (i + 1 < createSql.size() && createSql[i + 1] == '"') {
                rule += '"';
                ++i;
                continue;
            }
            return rule;
        }
        rule += createSql[i];
    }
    // The closing quote was not found, so the text gathered so far is dropped.
    return {};
}

} // namespace pelta::dao
