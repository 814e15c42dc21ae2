/*
 * Turns a network graph into the lines of the text scheme file, either as one string or straight
 * into a file. Both entry points share writeLines, which appends one line at a time to a buffer
 * and calls back after it: schemeTextOf lets the buffer grow, writeSchemeText empties it to disk
 * in blocks. Text is converted from UTF-8 piece by piece, and the number helpers rely on the
 * locale that writeLines puts in force.
 */
#include "exchange/textscheme.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::exchange {

namespace {

void appendCp1251(std::string& out, std::string_view utf8) {
    out += text::fromUtf8(text::CodePage::Cp1251, utf8);
}

void appendKey(std::string& out, const model::NodeKey& key) {
    out += '"';
    appendCp1251(out, key.kod);
    out += "\" \"";
    appendCp1251(out, key.uzel);
    out += "\" \"";
    // A negative result means that the kind has no byte in the code page; '?' then holds its
    // place.
    const int byte = text::encodeChar(text::CodePage::Cp1251, key.kind);
    out += static_cast<char>(byte < 0 ? '?' : byte);
    out += '"';
}

// " %g %g" and " %d" into `out` (the caller has the C locale in force).
void appendPair(std::string& out, double x, double y) {
    char buffer[64]; // two "%g" take at most 2 × 13 characters and two blanks
    const int n = std::snprintf(buffer, sizeof buffer, " %g %g", x, y);
    out.append(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

void appendCount(std::string& out, int count) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, " %d", count);
    out.append(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

// The C locale for the calling thread while it lives.
class CLocale {
public:
    // uselocale affects the calling thread alone and returns the locale the destructor puts back.
    // Under a locale with a decimal comma, 1.5 would come out as "1,5".
    CLocale() : previous_(uselocale(locale())) {}
    ~CLocale() { uselocale(previous_); }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    static locale_t locale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t previous_;
};

// The file's lines into `out`; `flush` is called whenever a line has been
// added and may take the bytes away.
template <typename Flush> void writeLines(const model::CNetworkGraph& graph, std::string& out, Flush flush) {
    const CLocale numbers;
    for (const auto& [key, node] : graph.nodes()) {
        out += "n ";
        appendKey(out, key);
        appendPair(out, node.position.x, node.position.y);
        out += "\r\n";
        flush();
    }
    for (const auto& [key, node] : graph.nodes()) {
        for (model::LinkRef ref : model::linksOf(&node)) {
            // A link is met from the nodes at both its ends; writing it only from end 0 keeps it
            // from appearing twice.
            if (ref.end != 0)
                continue;
            const model::SectionLink& link = *ref.link;
            out += "l ";
            appendKey(out, link.end[0]->key);
            out += ' ';
            appendKey(out, link.end[1]->key);
            // The count stands before the coordinates, so the points are walked twice. Both loops
            // must skip break markers, or the count would not match the pairs after it.
            int count = 0;
            for (const dbaccess::MapPoint& p : link.shape.points)
                if (!dbaccess::isBreakMarker(p))
                    ++count;
            appendCount(out, count);
            for (const dbaccess::MapPoint& p : link.shape.points)
                if (!dbaccess::isBreakMarker(p))
                    appendPair(out, p.x, p.y);
            out += "\r\n";
            flush();
        }
    }
}

} // namespace

std::string schemeTextOf(const model::CNetworkGraph& graph) {
    std::string out;
    writeLines(graph, out, [] {});
    return out;
}

bool writeSchemeText(const model::CSchemeModel& model, const std::string& path, std::string& error) {
    // Stands in for a model without a graph: the file is then created empty.
    static const model::CNetworkGraph empty;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "Не удалось создать файл " + path + ": " + std::strerror(errno);
        return false;
    }
    // Written in blocks, so that the file's text is never held whole.
    constexpr std::size_t kBlock = 1 << 16;
    std::string block;
    block.reserve(2 * kBlock);
    bool written = true;
    const auto put = [&] {
        // fwrite stands before `written`, so later blocks are still attempted after a failure
        // while the flag stays false.
        written = std::fwrite(block.data(), 1, block.size(), file) == block.size() && written;
        block.clear();
    };
    writeLines(model.graph ? *model.graph : empty, block, [&] {
        if (block.size() >= kBlock)
            put();
    });
    put();
    // fclose comes first, so the file is closed even after a failed write; it also reports errors
    // of data still buffered.
    if (std::fclose(file) != 0 || !written) {
        error = "Не удалось записать файл " + path;
        return false;
    }
    return true;
}

} // namespace pelta::exchange
