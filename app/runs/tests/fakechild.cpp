// A stand-in child for the runner's tests. Each argument is one step:
//   print:TEXT       writes TEXT ("\n", "\r" and "\t" as escapes)
//   repeat:N:TEXT    writes TEXT N times
//   lines:N:W        writes N lines of W characters "ж" each
//   stdin            reads one line of standard input, writes "stdin=<line>\n"
//                    ("stdin-eof\n" when the input ends at once)
//   cwd              writes the working folder and a line feed
//   sleep:MS         waits
//   exit:N           ends with exit code N
//   signal           ends by SIGKILL
// A planted copy writes the marker file named by FAKECHILD_MARKER. When
// FAKECHILD_STEPS is set, its steps (separated by '|') are taken in place of
// the arguments (a stand-in for a program whose arguments are not steps).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* marker = std::getenv("FAKECHILD_MARKER"))
        std::fclose(std::fopen(marker, "w"));
    std::vector<std::string> steps(argv + 1, argv + argc);
    if (const char* given = std::getenv("FAKECHILD_STEPS")) {
        steps.clear();
        std::string all = given;
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t bar = std::min(all.find('|', start), all.size());
            steps.push_back(all.substr(start, bar - start));
            start = bar + 1;
        }
    }
    for (const std::string& step : steps) {
        const auto value = [&](std::size_t prefix) { return step.substr(prefix); };
        if (step.rfind("print:", 0) == 0) {
            std::cout << unescape(value(6)) << std::flush;
        } else if (step.rfind("repeat:", 0) == 0) {
            const std::string rest = value(7);
            const std::size_t colon = rest.find(':');
            const int count = std::atoi(rest.substr(0, colon).c_str());
            for (int k = 0; k < count; ++k)
                std::cout << unescape(rest.substr(colon + 1));
            std::cout << std::flush;
        } else if (step.rfind("lines:", 0) == 0) {
            const std::string rest = value(6);
            const std::size_t colon = rest.find(':');
            const int count = std::atoi(rest.substr(0, colon).c_str());
            const int width = std::atoi(rest.substr(colon + 1).c_str());
            std::string line;
            for (int k = 0; k < width; ++k)
                line += "ж";
            for (int k = 0; k < count; ++k)
                std::cout << line << '\n';
            std::cout << std::flush;
        } else if (step == "stdin") {
            std::string line;
            if (std::getline(std::cin, line))
                std::cout << "stdin=" << line << "\n" << std::flush;
            else
                std::cout << "stdin-eof\n" << std::flush;
        } else if (step == "cwd") {
            std::cout << std::filesystem::current_path().string() << "\n" << std::flush;
        } else if (step.rfind("sleep:", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value(6).c_str())));
        } else if (step.rfind("exit:", 0) == 0) {
            return std::atoi(value(5).c_str());
        } else if (step == "signal") {
            kill(getpid(), SIGKILL);
        }
    }
    return 0;
}
