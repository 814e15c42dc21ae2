#include "exchange/textscheme.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

namespace pelta::exchange {

namespace {

std::string cp1251(std::string_view utf8) {
    return text::fromUtf8(text::CodePage::Cp1251, utf8);
}

void appendKey(std::string& out, const model::NodeKey& key) {
    out += '"';
    out += cp1251(key.kod);
    out += "\" \"";
    out += cp1251(key.uzel);
    out += "\" \"";
    const int byte = text::encodeChar(text::CodePage::Cp1251, key.kind);
    out += static_cast<char>(byte < 0 ? '?' : byte);
    out += '"';
}

} // namespace

std::string schemeTextOf(const model::CNetworkGraph& graph) {
    std::string out;
    for (const auto& [key, node] : graph.nodes()) {
        out += "n ";
        appendKey(out, key);
        out += text::formatC(" %g %g\r\n", node.position.x, node.position.y);
    }
    for (const auto& [key, node] : graph.nodes()) {
        for (model::LinkRef ref : model::linksOf(&node)) {
            if (ref.end != 0)
                continue;
            const model::SectionLink& link = *ref.link;
            out += "l ";
            appendKey(out, link.end[0]->key);
            out += ' ';
            appendKey(out, link.end[1]->key);
            std::string points;
            int count = 0;
            for (const dbaccess::MapPoint& p : link.shape.points) {
                if (dbaccess::isBreakMarker(p))
                    continue;
                ++count;
                points += text::formatC(" %g %g", p.x, p.y);
            }
            out += text::formatC(" %d", count);
            out += points;
            out += "\r\n";
        }
    }
    return out;
}

bool writeSchemeText(const model::CSchemeModel& model, const std::string& path, std::string& error) {
    static const model::CNetworkGraph empty;
    const std::string bytes = schemeTextOf(model.graph ? *model.graph : empty);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "Не удалось создать файл " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        error = "Не удалось записать файл " + path;
        return false;
    }
    return true;
}

} // namespace pelta::exchange
