#pragma once
// The scheme file in its two forms: the binary form (the two view blocks,
// then for each kind 1 ... 14 a count word and that many 1432-byte records,
// little-endian, no header) and the line-oriented tag text (CR LF lines of
// open, close and value tags). The form follows the file name alone: a name
// ending in "xml", in any case, is tag text; anything else is binary.
//
// Reading replaces the content of the document and the view's blocks; it
// fails with a message and keeps what was read before the damage. A record
// whose coordinates or sizes lie beyond ±30000 scheme units counts as damage:
// the element pictures would overflow their integer arithmetic. Writing
// goes to a temporary file beside the target, renamed over it at the end, so
// a failed save leaves the previous file as it was.

#include "substation/scheme/schemedocument.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::substation {

enum class SchemeForm { Binary, TagText };
SchemeForm schemeFormOf(std::string_view path);

// The outcome of a read: complete, or the reason it stopped. A complete
// read may still carry a note (bytes left behind the last binary section).
struct SchemeReadResult {
    bool complete = false;
    std::string message;
};

// The outcome of a write. `replaced` lists texts that code page 1251 cannot
// hold (written as "?"), once per element and field.
struct SchemeWriteResult {
    bool ok = false;
    std::string message;
    std::vector<std::string> replaced;
};

// The section tags of kinds 1 ... 14 (the last is the empty name).
std::string_view sectionTag(int kind);

// The binary form of the document and its view's blocks.
std::string writeSchemeBinary(const CConsrtuctorDoc& doc, std::vector<std::string>* replaced = nullptr);
// Empties the document and reads the binary form into it and its view's
// blocks. A file that ends inside a block, a count word or a record stops the
// reading there: the elements before it stay, nothing is built from the
// missing bytes.
SchemeReadResult readSchemeBinary(std::string_view bytes, CConsrtuctorDoc& doc);

std::string writeSchemeTagText(const CConsrtuctorDoc& doc, std::vector<std::string>* replaced = nullptr);
// Stops the view's animation, empties the document, reads the blocks and the
// objects; a failure in the blocks leaves the document empty and the
// animation stopped; a damaged object or a Type outside 1 ... 14 keeps the
// objects before it, and the view is refreshed as after a complete file.
SchemeReadResult readSchemeTagText(std::string_view text, CConsrtuctorDoc& doc);

// The file in the form its name gives.
SchemeReadResult readSchemeFile(const std::filesystem::path& path, CConsrtuctorDoc& doc);
SchemeWriteResult writeSchemeFile(const std::filesystem::path& path, const CConsrtuctorDoc& doc);

// Opens a scheme file for a view: read into a scratch document, taken over by
// `doc` and its view only when complete; otherwise `doc` and the view stay as
// they were and the message says why.
SchemeReadResult openSchemeFile(const std::filesystem::path& path, CConsrtuctorDoc& doc);

} // namespace pelta::substation
