// The scheme view on generated networks, offscreen.
//
// For each size (10^4 and 10^5 consumers unless given) the network is
// generated with netgen's library and a copy of it is listed as the
// additional scheme behind it. Then, side by side in this run:
//   - the model load alone (document open and network load, best of 3);
//   - opening the view: the same load and the view's initial update (best of 3),
//     and its ratio to the load alone (aim: within 1.2);
//   - the mouse-move handling (hit test in the scheme and the one behind it,
//     the status texts, the stand-in map) at 2x10^4 random points: mean and
//     99th percentile; the ratio of 10^5 to 10^4 (aim: within 1.5);
//   - the tools' FindObjectAt (the scheme behind included) beside the model's
//     bare NearestNode and LinkNearPoint on the shown graph at the same points:
//     mean and 99th percentile of both, and their ratios (aim: within 2).
//
//   view_bench [--program-dir DIR] [--points N] [CONSUMERS ...]

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
#include "app/shell/userrights.h"
#include "bench/support/benchsupport.h"
#include "model/schememodel.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    bool ok = false;
    std::size_t nodes = 0;
    double load = 1e30, open = 1e30;
    double moveMean = 0, moveP99 = 0; // seconds
    int nodeTexts = 0;
    double findMean = 0, findP99 = 0; // the tools' hit test, the scheme behind included
    double bareMean = 0, bareP99 = 0; // the model's NearestNode and LinkNearPoint on the shown graph
    int hits = 0;                     // points where the shown graph's answer differs (0 expected)
};

std::unique_ptr<app::SchemeDocument> makeDocument(prompt::Prompter& prompter, profile::Profile& profile,
                                                  const std::string& programDir) {
    app::SchemeDocument::Setup setup;
    setup.prompter = &prompter;
    setup.profile = &profile;
    setup.user.administrator = true;
    setup.templatePath = (stdfs::path(programDir) / "Основная.mdb").string();
    return std::make_unique<app::SchemeDocument>(std::move(setup));
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers, int points) {
    Figures f;
    const std::string path = dir + "/view_" + std::to_string(consumers) + ".mdb";
    const std::string behind = dir + "/behind_" + std::to_string(consumers) + ".mdb";
    {
        const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
        netgen::Options options;
        options.consumers = consumers;
        options.seed = 42;
        options.sources = 0;
        const netgen::Network network = netgen::generateNetwork(options, reference);
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path, network);
        stdfs::copy_file(path, behind, stdfs::copy_options::overwrite_existing);
    }
    prompt::ScriptedPrompter prompter(
        [](const std::string& problem) { std::fprintf(stderr, "  prompt: %s\n", problem.c_str()); });
    profile::Profile profile = profile::Profile::atFile(dir + "/pelta.ini");
    app::writeAdditionalSchemes(profile, path, {behind});
    app::UserSession session;
    session.logIn("bench", 0);
    app::CPeltaView::Environment environment;
    environment.profile = &profile;
    environment.session = &session;
    environment.prompter = &prompter;
    environment.dataFolder = dir;

    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        {
            auto document = makeDocument(prompter, profile, programDir);
            if (!document->open(path))
                return f;
            f.load = std::min(f.load, secondsSince(t0));
        }
        t0 = Clock::now();
        auto document = makeDocument(prompter, profile, programDir);
        if (!document->open(path))
            return f;
        // The additional scheme is not part of the aim: listed, it loads with the view.
        app::writeAdditionalSchemes(profile, path, {});
        app::CPeltaView view(std::move(document));
        view.resize(1200, 800);
        view.OnInitialUpdate(environment);
        f.open = std::min(f.open, secondsSince(t0));
        app::writeAdditionalSchemes(profile, path, {behind});
    }

    auto document = makeDocument(prompter, profile, programDir);
    if (!document->open(path))
        return f;
    app::CPeltaView view(std::move(document));
    view.resize(1200, 800);
    view.OnInitialUpdate(environment);
    f.nodes = view.graph()->nodes().size();
    if (view.additionalSchemes().size() != 1)
        std::fprintf(stderr, "  the additional scheme did not load\n");
    // A scale of 1:500 as a user works at; half the points near a node.
    view.SetScale(500.0 / view.transform().resolutionFactor(), 0, 0);
    std::vector<const model::ElementRecord*> placed;
    for (const auto& [key, node] : view.graph()->nodes())
        if (node.position.x != 0.0)
            placed.push_back(&node);
    const model::DRect bounds = view.graph()->Bounds();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> xs(bounds.left, bounds.right), ys(bounds.top, bounds.bottom);
    std::uniform_int_distribution<std::size_t> pick(0, placed.size() - 1);
    std::normal_distribution<double> jitter(0.0, 4 * view.scale());
    std::vector<std::pair<double, double>> at;
    at.reserve(points);
    for (int i = 0; i < points; ++i) {
        if (i % 2 == 0) {
            const model::ElementRecord* node = placed[pick(random)];
            at.emplace_back(node->position.x + jitter(random), node->position.y + jitter(random));
        } else {
            at.emplace_back(xs(random), ys(random));
        }
    }
    auto meanAndP99 = [](std::vector<double>& times, double& mean, double& p99) {
        double sum = 0;
        for (double t : times)
            sum += t;
        mean = sum / times.size();
        std::sort(times.begin(), times.end());
        p99 = times[static_cast<std::size_t>(times.size() * 0.99)];
    };
    std::vector<double> times;
    times.reserve(points);
    view.statusTextsAt(bounds.left, bounds.top); // the index is built before the clock runs
    for (const auto& [x, y] : at) {
        const auto t0 = Clock::now();
        const auto texts = view.statusTextsAt(x, y);
        times.push_back(secondsSince(t0));
        if (!texts.first.isEmpty())
            ++f.nodeTexts;
    }
    meanAndP99(times, f.moveMean, f.moveP99);
    // The tools' hit test against the model's bare one, point by point side by side.
    std::vector<double> bare;
    bare.reserve(points);
    times.clear();
    model::CNetworkGraph& shown = *view.graph();
    const double tolerance = 8.0 * view.scale();
    // Each in a pass of its own over all the points, so that neither finds the other's cache warm.
    for (const auto& [x, y] : at) {
        const auto t0 = Clock::now();
        const model::ElementRecord* node = shown.NearestNode(x, y, tolerance);
        const model::LinkRef link = shown.LinkNearPoint(x, y, tolerance);
        bare.push_back(secondsSince(t0));
        f.hits += node || link;
    }
    for (const auto& [x, y] : at) {
        const auto t0 = Clock::now();
        const view::ObjectHit hit = view.tools().FindObjectAt({x, y, 0.0});
        times.push_back(secondsSince(t0));
        f.hits -= hit.graph == view.graph();
    }
    meanAndP99(times, f.findMean, f.findP99);
    meanAndP99(bare, f.bareMean, f.bareP99);
    f.ok = true;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const BenchArguments arguments(argc, argv, {"--program-dir", "--points"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int points = arguments.integer("--points", 20000);
    const std::vector<int> sizes = arguments.sizes({10000, 100000});
    TemporaryFolder folder("view_bench");
    std::printf("scheme view: opening and mouse-move handling (best of 3 opens; %d pointer positions)\n",
                points);
    std::vector<Figures> all;
    for (int consumers : sizes) {
        const Figures f = measure(programDir, folder.path(), consumers, points);
        all.push_back(f);
        if (!f.ok) {
            std::printf("%d consumers: failed\n", consumers);
            continue;
        }
        std::printf("%d consumers: %zu nodes\n", consumers, f.nodes);
        std::printf("  model load alone                %8.3f s\n", f.load);
        std::printf("  view opened (load + update)     %8.3f s   %.2f x the load alone (aim 1.2)\n", f.open,
                    f.open / f.load);
        std::printf("  mouse move, mean                %8.2f us\n", f.moveMean * 1e6);
        std::printf("  mouse move, 99th percentile     %8.2f us   (%d texts shown)\n", f.moveP99 * 1e6,
                    f.nodeTexts);
        std::printf("  FindObjectAt, mean / 99th       %8.2f / %8.2f us   (%d answers differ)\n",
                    f.findMean * 1e6, f.findP99 * 1e6, f.hits);
        std::printf("  NearestNode + LinkNearPoint     %8.2f / %8.2f us\n", f.bareMean * 1e6,
                    f.bareP99 * 1e6);
        std::printf("  FindObjectAt to the bare tests  %8.2f x mean, %.2f x 99th percentile (aim 2)\n",
                    f.findMean / f.bareMean, f.findP99 / f.bareP99);
    }
    if (all.size() >= 2 && all.front().ok && all.back().ok)
        std::printf("mouse move %d vs %d consumers: mean %.2f x, 99th percentile %.2f x (aim 1.5)\n",
                    sizes.back(), sizes.front(), all.back().moveMean / all.front().moveMean,
                    all.back().moveP99 / all.front().moveP99);
    return 0;
}
