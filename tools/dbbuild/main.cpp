// dbbuild: makes one shipped database from its text sources.
//
//   dbbuild --out <database> --schema <schema file> [rows.csv ...]
//   dbbuild --out <database> --help-of <schema file> ... [--captions <captions.csv> ...]
//   (several schemas give one help database with the help tables of all of them)
// options:
//   --password-file <file>   database password (first line of the file)
//   --secret <name>=<file>   a row value "${name}" is replaced by the first line of <file>
//   --hash-column <table>.<column>   values of that column are stored as salted hashes
//   --user-version <n>       schema version of the file
// Exit code 0 on success; 1 with a message naming the source file and line otherwise.

#include "tools/dbbuild/databasebuilder.h"

#include "platform/text/numtext.h"

#include <iostream>
#include <map>

using namespace pelta::dbbuild;

namespace {

std::string firstLine(const std::string& path) {
    std::string s = readTextFile(path);
    std::size_t nl = s.find_first_of("\r\n");
    return nl == std::string::npos ? s : s.substr(0, nl);
}

} // namespace

int main(int argc, char** argv) {
    pelta::text::pinNumericLocale();
    try {
        BuildRequest request;
        std::string schemaPath;
        std::vector<std::string> helpOf, captions;
        std::vector<std::string> rowFiles;
        std::map<std::string, std::string> secrets;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw SourceError(a + " needs a value");
                return argv[++i];
            };
            if (a == "--out")
                request.outputPath = next();
            else if (a == "--schema")
                schemaPath = next();
            else if (a == "--help-of")
                helpOf.push_back(next());
            else if (a == "--captions")
                captions.push_back(next());
            else if (a == "--password-file")
                request.password = firstLine(next());
            else if (a == "--secret") {
                std::string v = next();
                std::size_t eq = v.find('=');
                if (eq == std::string::npos)
                    throw SourceError("--secret needs <name>=<file>");
                secrets["${" + v.substr(0, eq) + "}"] = firstLine(v.substr(eq + 1));
            } else if (a == "--hash-column") {
                std::string v = next();
                std::size_t dot = v.rfind('.');
                if (dot == std::string::npos)
                    throw SourceError("--hash-column needs <table>.<column>");
                request.hashedColumns.push_back(v.substr(0, dot) + "\n" + v.substr(dot + 1));
            } else if (a == "--user-version")
                request.userVersion = static_cast<std::int32_t>(pelta::text::parseLong(next()));
            else if (!a.empty() && a[0] == '-')
                throw SourceError("unknown option " + a);
            else
                rowFiles.push_back(a);
        }
        if (request.outputPath.empty() || (schemaPath.empty() == helpOf.empty()))
            throw SourceError(
                "usage: dbbuild --out <database> (--schema <file> [rows...] | --help-of <file>)");
        if (!helpOf.empty()) {
            SchemaSource data = readSchemaFiles(helpOf);
            request.schema = helpSchemaOf(data);
            request.rows = helpRowsOf(data, readHelpCaptions(captions));
        } else {
            request.schema = readSchemaFile(schemaPath);
            for (const auto& f : rowFiles) {
                RowSource rs = readRowFile(f);
                for (auto& row : rs.rows)
                    for (auto& v : row)
                        if (v && v->rfind("${", 0) == 0) {
                            auto it = secrets.find(*v);
                            if (it == secrets.end())
                                throw SourceError(f + ": no --secret for " + *v);
                            *v = it->second;
                        }
                request.rows.push_back(std::move(rs));
            }
        }
        buildDatabase(request);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "dbbuild: " << e.what() << "\n";
        return 1;
    }
}
