// The scheme view on generated networks, offscreen.
//
// For each size (10^4 and 10^5 consumers unless given) the network is
// generated with netgen's library, and a network of 10^4 consumers of its
// own is listed as the additional scheme behind it. Then, side by side in this run:
//   - the model load alone (document open and network load, best of 3);
//   - opening the view: the same load and the view's initial update (best of 3),
//     and its ratio to the load alone (aim: within 1.2);
//   - the mouse-move handling (hit test in the scheme and the one behind it,
//     the status texts, the stand-in map) at 2x10^4 random points, the best
//     of three passes: mean and
//     99th percentile; the ratio of 10^5 to 10^4 (aim: within 1.5), beside the
//     same ratio of the model's bare hit tests; and, as a second figure, the
//     same handling along continuous mouse paths inside the window;
//   - the tools' FindObjectAt (the scheme behind included) beside the model's
//     bare NearestNode and LinkNearPoint on the shown graph at the same points:
//     mean and 99th percentile of both, and their ratios (aim: within 2).
//
//   - drawing on an offscreen 1920 x 1080 image: the whole extent (F3), 1:5000
//     (links only) and 1:1000 with labels, in time and microseconds a drawn
//     element; a 1:1000 window of fixed world size in the middle (its element
//     count printed: the ratio of the sizes' times, aim 1.3); the whole extent
//     against bare QPainter lines and points of the same links and nodes (aim 3);
//     pan and zoom previews against one full-window drawImage (aim 2); the
//     overlay as the view paints it (the blink of the mark, and a tick changing
//     10 of 10^3 live values) against the 1:1000 drawing (aim 5 %); the draw index's
//     memory against the model's records (aim 1/4);
//   - a node created with the tool at 1:1000 (the click, the write, the frame
//     composed again) against one repaint of the network there (aim 1.3).
//
//   view_bench [--program-dir DIR] [--points N] [--ticks N] [CONSUMERS ...]
//
// --ticks sets how many blinks and ticks the overlay figures take the best of
// (5 unless given; more to profile them).

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/schemeview/livetagsource.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "app/shell/userrights.h"
#include "bench/support/benchsupport.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "tools/netgen/netgen.h"
#include "view/gui/painterbackend.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"
#include <QPainter>
#include <QRegion>
#include <map>

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

struct Figures {
    bool ok = false;
    std::size_t nodes = 0;
    double load = 1e30, open = 1e30;
    double moveMean = 0, moveP99 = 0; // seconds
    double pathMean = 0, pathP99 = 0; // the same along continuous paths inside the window
    int pathTexts = 0;
    int nodeTexts = 0;
    double findMean = 0, findP99 = 0; // the tools' hit test, the scheme behind included
    double bareMean = 0, bareP99 = 0; // the model's NearestNode and LinkNearPoint on the shown graph
    int hits = 0;                     // points where the shown graph's answer differs (0 expected)
    // Drawing, seconds (best of 3) and drawn elements.
    double wholeTime = 0, linksTime = 0, labelsTime = 0, windowTime = 0, bareTime = 0;
    std::size_t wholeDrawn = 0, linksDrawn = 0, labelsDrawn = 0, windowDrawn = 0;
    double panTime = 0, zoomTime = 0, blitTime = 0, overlayTime = 0, tickTime = 0;
    // A node created with the tool at 1:1000 and the frame painted again, against one
    // repaint of the network at that zoom (seconds, best of the runs).
    double editTime = 0, repaintTime = 0;
    double clickTime = 0, framePaintTime = 0; // the two parts of the best edit
    int editsDone = 0;
    // Besides the network image, what the edits and the repaints drew or built again.
    int editUnderlays = 0, editTops = 0, editIndexBuilds = 0;
    std::size_t liveValues = 0;
    int markPixels = 0;
    double indexBytes = 0, modelBytes = 0;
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

// Best of three drawings of the network part of a frame on `image`.
double drawNetwork(app::CPeltaView& view, QImage& image, double originX, double originY, double unitsPerPixel,
                   std::map<const model::CNetworkGraph*, std::unique_ptr<app::SchemeDrawIndex>>& index,
                   std::size_t& drawn, bool whole = false) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view::PainterBackend target(painter, 96);
        view::GlyphCanvas canvas;
        canvas.AttachDC(target);
        canvas.SetViewRect(0, 0, image.width(), image.height());
        app::SchemeRenderer::Input input =
            view.renderInput(image.width(), image.height(), originX, originY, unitsPerPixel);
        input.additional.clear();
        app::SchemeRenderer renderer(canvas, target, &painter, input);
        renderer.setIndexCache(&index);
        const auto t0 = Clock::now();
        if (whole)
            renderer.DrawSchemeContents();
        else
            renderer.drawNetwork();
        best = std::min(best, secondsSince(t0));
        drawn = renderer.drawnElements();
    }
    return best;
}

void measureDrawing(app::CPeltaView& view, Figures& f, int ticks) {
    constexpr int width = 1920, height = 1080;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    model::CNetworkGraph& graph = *view.graph();
    std::map<const model::CNetworkGraph*, std::unique_ptr<app::SchemeDrawIndex>> index;
    const model::DRect bounds = graph.Bounds();
    const double factor = view.transform().resolutionFactor();
    const double cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    auto at = [&](double n, double& ox, double& oy) {
        const double upp = n / factor;
        ox = cx - width * upp / 2;
        oy = cy - height * upp / 2;
        return upp;
    };
    std::size_t dummy = 0;
    drawNetwork(view, image, cx, cy, 1, index, dummy); // the index is built before the clock runs
    const double whole =
        std::max((bounds.right - bounds.left + 200) / width, (bounds.bottom - bounds.top + 200) / height);
    f.wholeTime =
        drawNetwork(view, image, bounds.left - 100, bounds.top - 100, whole, index, f.wholeDrawn, true);
    double ox = 0, oy = 0;
    double upp = at(5000, ox, oy);
    f.linksTime = drawNetwork(view, image, ox, oy, upp, index, f.linksDrawn);
    upp = at(1000, ox, oy);
    f.labelsTime = drawNetwork(view, image, ox, oy, upp, index, f.labelsDrawn);
    // A window of fixed world size (a quarter of the 1:1000 screen) at the network's middle.
    f.windowTime =
        drawNetwork(view, image, cx - width * upp / 8, cy - height * upp / 8, upp / 4, index, f.windowDrawn);
    // The bare drawing: the same links and nodes as QPainter lines and points.
    {
        std::vector<QLine> lines;
        std::vector<QPoint> points;
        auto px = [&](double x, double y) {
            return QPoint(static_cast<int>((x - bounds.left + 100) / whole),
                          static_cast<int>((y - bounds.top + 100) / whole));
        };
        f.bareTime = 1e30;
        for (int run = 0; run < 3; ++run) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            const auto t0 = Clock::now();
            lines.clear();
            points.clear();
            for (auto& [key, node] : graph.nodes()) {
                if (node.position.x == 0)
                    continue;
                points.push_back(px(node.position.x, node.position.y));
                for (model::LinkRef ref : model::linksOf(&node))
                    if (ref.end == 0 && ref.other() && ref.other()->position.x != 0)
                        lines.emplace_back(points.back(),
                                           px(ref.other()->position.x, ref.other()->position.y));
            }
            painter.setPen(QPen(Qt::darkRed, 1));
            painter.drawLines(lines.data(), static_cast<int>(lines.size()));
            painter.drawPoints(points.data(), static_cast<int>(points.size()));
            f.bareTime = std::min(f.bareTime, secondsSince(t0));
        }
    }
    // Previews: the last picture moved, and scaled, against one plain drawImage.
    {
        QImage window(width, height, QImage::Format_RGB32);
        window.fill(Qt::white);
        auto best = [&](auto&& paint) {
            double t = 1e30;
            for (int run = 0; run < 5; ++run) {
                QPainter painter(&window);
                const auto t0 = Clock::now();
                paint(painter);
                painter.end();
                t = std::min(t, secondsSince(t0));
            }
            return t;
        };
        // The picture a preview shows is the window's, opaque, as the view keeps it.
        const QImage picture = image.convertToFormat(QImage::Format_RGB32);
        f.blitTime = best([&](QPainter& p) { p.drawImage(0, 0, picture); });
        // As the view's pan paints: the strips the moved picture uncovers filled, the picture moved.
        f.panTime = best([&](QPainter& p) {
            const QRect whole(0, 0, width, height);
            for (const QRect& strip : QRegion(whole) - QRegion(picture.rect().translated(37, -21)))
                p.fillRect(strip, Qt::white);
            p.drawImage(37, -21, picture);
        });
        // Zoomed in by 1.5 about the middle: the scaled picture covers the window.
        f.zoomTime = best([&](QPainter& p) {
            p.drawImage(QRectF(-width / 4.0, -height / 4.0, width * 1.5, height * 1.5), picture);
        });
    }
    // The overlay as the view paints it: with 10^3 live values on the window at
    // 1:1000, the blink of the current node's mark paints the mark's pixels again
    // (the kept picture, the values there, the mark), and a tick that changes 10
    // of the values paints theirs.
    {
        upp = at(1000, ox, oy);
        view.resize(width, height);
        view.show();
        QApplication::processEvents();
        view.SetScale(1000.0 / factor, 0, 0);
        view.centreOn(cx, cy);
        const int w = view.transform().clientWidth(), h = view.transform().clientHeight();
        const view::WorldPoint corner = view.transform().ClientToWorld(0, 0);
        app::TableTagSource source;
        std::vector<model::ElementRecord*> tagged;
        model::ElementRecord* current = nullptr;
        for (auto& [key, node] : graph.nodes()) {
            const double px = (node.position.x - corner.x) / view.scale();
            const double py = (node.position.y - corner.y) / view.scale();
            if (node.position.x == 0 || px < 20 || py < 20 || px > w - 20 || py > h - 20)
                continue;
            if (!current)
                current = &node;
            else if (tagged.size() < 1000)
                tagged.push_back(&node);
        }
        for (std::size_t i = 0; i < tagged.size(); ++i) {
            tagged[i]->opc2 = "B." + std::to_string(i);
            tagged[i]->headRowSupply = 1;
            source.published[tagged[i]->opc2] = std::to_string(i) + ".5";
        }
        const int shownInfo = std::exchange(view.switches().isPeltaInf, 1);
        view.setTagSource(&source);
        view.Redraw();
        QImage window(w, h, QImage::Format_RGB32);
        auto paint = [&](const QRegion& region) {
            QPainter painter(&window);
            painter.setClipRegion(region);
            const QRect area = region.boundingRect();
            for (const QRect& rect : region)
                painter.fillRect(rect, Qt::white);
            view.composeLayers(painter, w, h, &region);
            view::PainterBackend target(painter, 96);
            const view::PixelRect painted{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
            view.AttachDC(target);
            view.SetViewRect(painted.left, painted.top, painted.right, painted.bottom);
            view.drawOverlay(target, &region);
        };
        paint(QRegion(0, 0, w, h)); // the layers drawn before the clock runs
        view.DrawLiveValues();
        f.liveValues = view.livePlaces().size();
        if (current)
            view.SetCurrentNode(current);
        f.overlayTime = f.tickTime = 1e30;
        for (int run = 0; run < ticks; ++run) {
            auto t0 = Clock::now();
            view.DrawCurrentObjectMark(run % 2 == 0 ? 1 : 0);
            paint(view.currentMarkRegion());
            f.overlayTime = std::min(f.overlayTime, secondsSince(t0));
            for (std::size_t i = 0; i < 10 && i < tagged.size(); ++i)
                source.published[tagged[i * 97 % tagged.size()]->opc2] =
                    std::to_string(run) + "." + std::to_string(i);
            t0 = Clock::now();
            const QRegion changed = view.DrawLiveValues();
            paint(changed);
            f.tickTime = std::min(f.tickTime, secondsSince(t0));
        }
        f.markPixels = 0;
        for (const QRect& r : view.currentMarkRegion())
            f.markPixels += r.width() * r.height();
        view.setTagSource(nullptr);
        view.SetCurrentNode(nullptr);
        view.switches().isPeltaInf = shownInfo;
        view.Redraw();
        view.hide();
        for (model::ElementRecord* node : tagged) {
            node->opc2.clear();
            node->headRowSupply = -1;
        }
    }
    f.indexBytes = static_cast<double>(index.at(&graph)->memoryBytes());
    // The model's records alone: nodes with their keys, links with their points
    // (a record's texts are shared values, counted in the record's size).
    double bytes = 0;
    for (auto& [key, node] : graph.nodes()) {
        bytes += sizeof(model::ElementRecord) + 48 + key.kod.capacity() + key.uzel.capacity();
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                bytes += sizeof(model::SectionLink) +
                         ref.link->shape.points.capacity() * sizeof(dbaccess::MapPoint);
    }
    f.modelBytes = bytes;
}

// Node creation as the user does it at 1:1000 on a 1920 x 1080 window: the
// tool's click (the hit test, the write of the node row, the graph and its
// draw index following) and the frame composed again, against one repaint of
// the network layer at the same place. Runs alternate so both meet the same load.
void measureNodeCreation(app::CPeltaView& view, prompt::ScriptedPrompter& prompter, Figures& f) {
    constexpr int width = 1920, height = 1080;
    model::CNetworkGraph& graph = *view.graph();
    const model::DRect bounds = graph.Bounds();
    const double cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    view.resize(width, height);
    view.show();
    QApplication::processEvents();
    view.SetScale(1000.0 / view.transform().resolutionFactor(), 0, 0);
    view.centreOn(cx, cy);
    const int w = view.transform().clientWidth(), h = view.transform().clientHeight();
    QImage frame(w, h, QImage::Format_RGB32);
    auto paint = [&] {
        QPainter painter(&frame);
        view.composeLayers(painter, w, h);
    };
    paint(); // every layer and the draw index made before the clock runs

    // Free places in the window, 60 pixels apart, where a click finds nothing.
    std::vector<dbaccess::MapPoint> free;
    for (int py = 60; py < h - 60 && free.size() < 16; py += 60)
        for (int px = 60; px < w - 60 && free.size() < 16; px += 60) {
            const view::WorldPoint at = view.transform().ClientToWorld(px, py);
            if (!view.tools().FindObjectAt({at.x, at.y, 0.0}).any())
                free.push_back({at.x, at.y, 0.0});
        }
    view.tools().OnToolCommand(view::tool::addNode);
    const app::CPeltaView::LayerRenders before = view.layerRenders();
    const app::SchemeDrawIndex* index = view.drawIndexOf(&graph);
    const int builds = index ? index->builds() : 0;
    f.editTime = f.repaintTime = 1e30;
    for (const dbaccess::MapPoint& at : free) {
        view.invalidateNetworkLayer();
        auto t0 = Clock::now();
        paint();
        f.repaintTime = std::min(f.repaintTime, secondsSince(t0));

        prompter.expectChoice(0, "Установка узла");
        const std::size_t nodes = graph.nodes().size();
        t0 = Clock::now();
        const bool placed = view.tools().OnToolPoint(at);
        const double click = secondsSince(t0);
        paint();
        const double t = secondsSince(t0);
        if (!placed || graph.nodes().size() != nodes + 1)
            continue;
        ++f.editsDone;
        if (t < f.editTime) {
            f.editTime = t;
            f.clickTime = click;
            f.framePaintTime = t - click;
        }
    }
    const app::CPeltaView::LayerRenders& after = view.layerRenders();
    index = view.drawIndexOf(&graph);
    f.editUnderlays = after.underlays - before.underlays;
    f.editTops = after.top - before.top;
    f.editIndexBuilds = index ? index->builds() - builds : -1;
    view.tools().OnToolCommand(view::tool::pan);
    view.hide();
}

// The scheme behind the shown one: a network of 10^4 consumers of its own.
std::string writeSchemeBehind(const std::string& programDir, const std::string& dir) {
    const std::string path = dir + "/behind_10000.mdb";
    if (stdfs::exists(path))
        return path;
    const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
    netgen::Options options;
    options.consumers = 10000;
    options.seed = 43;
    options.sources = 0;
    netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path,
                                netgen::generateNetwork(options, reference));
    return path;
}

Figures measure(const std::string& programDir, const std::string& dir, int consumers, int points, int ticks) {
    Figures f;
    const std::string path = dir + "/view_" + std::to_string(consumers) + ".mdb";
    const std::string behind = writeSchemeBehind(programDir, dir);
    {
        const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
        netgen::Options options;
        options.consumers = consumers;
        options.seed = 42;
        options.sources = 0;
        const netgen::Network network = netgen::generateNetwork(options, reference);
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path, network);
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
    // Best of three passes over the points, as the drawings take the best of three:
    // a pass the shared machine's load happened to hit is not the figure.
    // The status texts at every point, best of three passes.
    const auto statusPasses = [&](const std::vector<std::pair<double, double>>& points, double& bestMean,
                                  double& bestP99, int& texts) {
        bestMean = 1e30;
        for (int pass = 0; pass < 3; ++pass) {
            times.clear();
            texts = 0;
            for (const auto& [x, y] : points) {
                const auto t0 = Clock::now();
                const auto shown = view.statusTextsAt(x, y);
                times.push_back(secondsSince(t0));
                texts += !shown.first.isEmpty();
            }
            double mean = 0, p99 = 0;
            meanAndP99(times, mean, p99);
            if (mean < bestMean) {
                bestMean = mean;
                bestP99 = p99;
            }
        }
        times.clear();
    };
    statusPasses(at, f.moveMean, f.moveP99, f.nodeTexts);
    // The tools' hit test against the model's bare one, point by point side by side.
    std::vector<double> bare;
    bare.reserve(points);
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
    // The same handling along continuous paths inside the window, as a hand
    // moves the mouse: 20 paths, each in a 1200 x 800 window at 1:500 centred
    // on a random node, the pointer a few pixels further at each event (a
    // velocity kept with 0.9 and pushed by a normal step of one pixel), held
    // inside the window. Neighbouring events meet the same few objects.
    {
        std::mt19937_64 walk(11);
        std::normal_distribution<double> push(0.0, 1.0);
        const int w = view.transform().clientWidth(), h = view.transform().clientHeight();
        std::vector<std::pair<double, double>> path;
        path.reserve(points);
        constexpr int paths = 20;
        for (int p = 0; p < paths; ++p) {
            const model::ElementRecord* node = placed[pick(walk)];
            view.centreOn(node->position.x, node->position.y);
            double px = w / 2.0, py = h / 2.0, vx = 0, vy = 0;
            for (int i = 0; i < points / paths; ++i) {
                vx = 0.9 * vx + push(walk);
                vy = 0.9 * vy + push(walk);
                px = std::clamp(px + vx, 0.0, w - 1.0);
                py = std::clamp(py + vy, 0.0, h - 1.0);
                const view::WorldPoint world = view.transform().ClientToWorld(px, py);
                path.emplace_back(world.x, world.y);
            }
        }
        statusPasses(path, f.pathMean, f.pathP99, f.pathTexts);
    }
    measureDrawing(view, f, ticks);
    measureNodeCreation(view, prompter, f);
    f.ok = true;
    return f;
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: view_bench [--program-dir DIR] [--points N] [--ticks N] [CONSUMERS ...]\n"
    "  the scheme view on generated networks, offscreen (10000 100000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n"
    "  --points N           random points of the mouse-move figures (20000)\n"
    "  --ticks N            blinks and ticks the overlay figures take the best of (5)\n";

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir", "--points", "--ticks"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const int points = arguments.integer("--points", 20000);
    const int ticks = std::max(1, arguments.integer("--ticks", 5));
    const std::vector<int> sizes = arguments.sizes({10000, 100000});
    TemporaryFolder folder("view_bench");
    std::printf("scheme view: opening and mouse-move handling (best of 3 opens; %d pointer positions)\n",
                points);
    std::vector<Figures> all;
    for (int consumers : sizes) {
        const Figures f = measure(programDir, folder.path(), consumers, points, ticks);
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
        std::printf("  mouse paths in the window, mean / 99th %8.2f / %8.2f us   (%d texts shown)\n",
                    f.pathMean * 1e6, f.pathP99 * 1e6, f.pathTexts);
        std::printf("  FindObjectAt, mean / 99th       %8.2f / %8.2f us   (%d answers differ)\n",
                    f.findMean * 1e6, f.findP99 * 1e6, f.hits);
        std::printf("  NearestNode + LinkNearPoint     %8.2f / %8.2f us\n", f.bareMean * 1e6,
                    f.bareP99 * 1e6);
        std::printf("  FindObjectAt to the bare tests  %8.2f x mean, %.2f x 99th percentile (aim 2)\n",
                    f.findMean / f.bareMean, f.findP99 / f.bareP99);
        auto per = [](double t, std::size_t n) { return n ? t * 1e6 / static_cast<double>(n) : 0.0; };
        std::printf("  redraw whole extent (F3)        %8.2f ms   %zu elements, %.3f us each\n",
                    f.wholeTime * 1e3, f.wholeDrawn, per(f.wholeTime, f.wholeDrawn));
        std::printf("  bare QPainter, same links/nodes %8.2f ms   whole redraw %.2f x (aim 3)\n",
                    f.bareTime * 1e3, f.wholeTime / f.bareTime);
        std::printf("  redraw 1:5000 (links only)      %8.2f ms   %zu elements, %.3f us each\n",
                    f.linksTime * 1e3, f.linksDrawn, per(f.linksTime, f.linksDrawn));
        std::printf("  redraw 1:1000 with labels       %8.2f ms   %zu elements, %.3f us each\n",
                    f.labelsTime * 1e3, f.labelsDrawn, per(f.labelsTime, f.labelsDrawn));
        std::printf("  redraw fixed window at 1:250    %8.2f ms   %zu elements\n", f.windowTime * 1e3,
                    f.windowDrawn);
        std::printf("  one full-window drawImage       %8.2f ms\n", f.blitTime * 1e3);
        std::printf(
            "  pan / zoom preview frame        %8.2f / %8.2f ms   %.2f / %.2f x the drawImage (aim 2)\n",
            f.panTime * 1e3, f.zoomTime * 1e3, f.panTime / f.blitTime, f.zoomTime / f.blitTime);
        std::printf("  overlay (mark, %4zu values)     %8.2f ms   %.1f %% of the 1:1000 redraw (aim 5 %%), "
                    "%d pixels\n",
                    f.liveValues, f.overlayTime * 1e3, 100 * f.overlayTime / f.labelsTime, f.markPixels);
        std::printf("  overlay (tick, 10 values new)   %8.2f ms   %.1f %% of the 1:1000 redraw (aim 5 %%)\n",
                    f.tickTime * 1e3, 100 * f.tickTime / f.labelsTime);
        std::printf("  network repainted at 1:1000     %8.2f ms\n", f.repaintTime * 1e3);
        std::printf("  node created with the tool      %8.2f ms   %.2f x the repaint (aim 1.3), %d nodes\n",
                    f.editTime * 1e3, f.editTime / f.repaintTime, f.editsDone);
        std::printf(
            "    underlays / tops drawn, index builds %d / %d / %d in %d edits and as many repaints\n",
            f.editUnderlays, f.editTops, f.editIndexBuilds, f.editsDone);
        std::printf("    of it: the click, the frame     %8.2f / %8.2f ms\n", f.clickTime * 1e3,
                    f.framePaintTime * 1e3);
        std::printf("  draw index / model records      %8.1f / %.1f MB   %.2f (aim 0.25)\n",
                    f.indexBytes / 1e6, f.modelBytes / 1e6, f.indexBytes / f.modelBytes);
    }
    if (all.size() >= 2 && all.front().ok && all.back().ok)
        std::printf("fixed window %d vs %d consumers: %zu vs %zu elements, %.2f x the time (aim 1.3)\n",
                    sizes.back(), sizes.front(), all.back().windowDrawn, all.front().windowDrawn,
                    all.back().windowTime / all.front().windowTime);
    if (all.size() >= 2 && all.front().ok && all.back().ok)
        std::printf("mouse move %d vs %d consumers: mean %.2f x, 99th percentile %.2f x (aim 1.5)\n",
                    sizes.back(), sizes.front(), all.back().moveMean / all.front().moveMean,
                    all.back().moveP99 / all.front().moveP99);
    // A second figure, not the aim's: the handling along continuous paths inside the window.
    if (all.size() >= 2 && all.front().ok && all.back().ok)
        std::printf("mouse paths in the window %d vs %d consumers: mean %.2f x, 99th percentile %.2f x\n",
                    sizes.back(), sizes.front(), all.back().pathMean / all.front().pathMean,
                    all.back().pathP99 / all.front().pathP99);
    // The model's own hit tests on the shown graph, in the same run: what of the
    // move's growth is theirs.
    if (all.size() >= 2 && all.front().ok && all.back().ok)
        std::printf("NearestNode + LinkNearPoint %d vs %d consumers: mean %.2f x, 99th percentile %.2f x\n",
                    sizes.back(), sizes.front(), all.back().bareMean / all.front().bareMean,
                    all.back().bareP99 / all.front().bareP99);
    return 0;
}
