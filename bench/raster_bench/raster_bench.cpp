// Raster plans under a scheme frame: a 20000 × 20000-pixel 8-bit plan and a
// 24-bit one, each drawn into a 1920 × 1080 view at m = 1, 0.3 and 0.1 over a
// frame of 10^5 plain polylines (the scheme view's renderer is not there yet),
// cold, after a pan by a quarter screen, and warm. Every time is printed with
// its ratio to the scheme-only frame measured beside it. Then a 10000 × 10000
// JPEG converted into a raster plan against libjpeg's plain decode of the same
// file, and the peak memory of the drawing against the cache bound plus one
// screen bitmap. The LZW encoder alone is timed on one thread over blocks of
// the JPEG's first strips, in megabytes of blocks a second.
//
//   raster_bench [--size pixels] [--jpeg pixels] [--polylines n] [--repeat n]
//                [--parts draw,jpeg,lzw] [--keep folder] [--scales 1,0.3,0.1]
//
// --keep copies every plan written and the converted JPEG into the folder, and
// saves the last frame drawn at each scale there, so that the files and
// pictures of two builds can be compared byte for byte.

#include "bench/support/benchsupport.h"
#include "gis/raster/gui/rastermap.h"
#include "gis/raster/rasterconvert.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <time.h>

using namespace pelta;
using namespace pelta::raster;
using benchsupport::Clock;

namespace {

// The pan step (1920 / 4 = 480 pixels) and the screen's share of the memory bound (1920 × 1080 × 4
// / 1024 = 8100 kB) both follow from this size, so changing it shifts the measured ratios too.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A scanned plan: white paper, a grid of lines, a diagonal and patches of
// dark speckles like lettering. 24 bits adds tinted lines and paper.
std::string buildPlan(const std::string& folder, int size, int bits) {
    const std::string path = folder + "/plan" + std::to_string(bits) + ".grf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    RasterWriter writer(file, kTopDownMagic, size, size, bits, bits == 8 ? 256 : 0, 0);
    // The seed is fixed per depth, so each run makes the same plan again; plans kept from two
    // builds can differ only through the writing code.
    std::mt19937 random(bits);
    const int bytes = bits / 8;
    // Rounded up so that a partial last strip is written too: 20000 rows give 20127 / 128 = 157
    // strips, which span 20096 rows.
    const int strips = (size + 127) / 128;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * bytes);
    for (int strip = 0; strip < strips; ++strip) {
        for (int r = 0; r < 128; ++r) {
            // Rows inside a strip run bottom up: r = 0 is the strip's lowest row. In the last
            // strip of a 20000-pixel plan, which starts at y = 19968, r = 0 to 95 fall below the
            // plan and are skipped, and r = 96 is y = 19999.
            const int y = strip * 128 + (127 - r);
            if (y >= size)
                continue;
            // The one row buffer serves all rows, so the marks of the row before must be painted
            // over first.
            std::fill(row.begin(), row.end(), bits == 8 ? 255 : 245);
            // For 24 bits the three bytes of a pixel rise by 40 each, so level 30 becomes 30, 70,
            // 110; for 8 bits the level is the palette index itself.
            auto ink = [&](int x, std::uint8_t level) {
                for (int k = 0; k < bytes; ++k)
                    row[static_cast<std::size_t>(x) * bytes + k] =
                        static_cast<std::uint8_t>(bits == 8 ? level : level + 40 * k);
            };
            if (y % 64 < 2) {
                for (int x = 0; x < size; ++x)
                    ink(x, 0);
            } else {
                // The vertical grid lines are two pixels wide every 64 pixels, matching the
                // horizontal ones drawn by the branch above.
                for (int x = 0; x < size; x += 64) {
                    ink(x, 0);
                    ink(x + 1, 0);
                }
            }
            // One pixel a row, 7 further right each time and wrapped at the edge: in a 20000-pixel
            // plan row 3000 has it at 21000 % 20000 = 1000.
            ink((y * 7) % size, 40);
            // Speckles fall where a band of rows (32 to 63, 192 to 223 and so on) crosses a band
            // of columns (96 to 143, 384 to 431 and so on). The generator is drawn from only
            // inside these patches, because it stands last in the condition; reordering the tests
            // would change the whole pattern after it.
            if ((y / 32) % 5 == 1)
                for (int x = 0; x < size; ++x)
                    if ((x / 48) % 6 == 2 && random() % 7 == 0)
                        ink(x, 30);
            std::copy(row.begin(), row.end(), writer.stripRow(r));
        }
        // Called once the strip's rows are all copied in, since stripRow hands out places in the
        // strip being built.
        writer.writeStrip();
    }
    // An identity palette: index i shows as grey level i, so the levels inked above are the levels
    // seen. The 24-bit plan passes an empty palette, in line with the 0 colours given to the
    // writer's constructor.
    std::vector<PaletteEntry> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                   0};
    // The writer works on the FILE opened here, so it has to finish before fclose.
    writer.finish(bits == 8 ? grey : std::vector<PaletteEntry>{});
    std::fclose(file);
    return path;
}

// Polylines of the scheme in world coordinates (x right, y down), spread over
// the plan's extent.
std::vector<QPolygonF> buildScheme(int count, double x0, double yTop, double extent) {
    // A fixed seed gives both plans the same pattern of lines, so their scheme-only times can be
    // compared.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(0.0, extent);
    // Each of the five points lies at most 60 units from the last along either axis, so a line
    // that starts near the edge may run slightly out of the extent.
    std::uniform_real_distribution<double> step(-60.0, 60.0);
    std::vector<QPolygonF> lines(count);
    for (auto& line : lines) {
        QPointF p(x0 + place(random), yTop + place(random));
        for (int k = 0; k < 5; ++k) {
            line << p;
            p += QPointF(step(random), step(random));
        }
    }
    return lines;
}

// Maps world to screen by dividing by the scale (world units per pixel) and subtracting the
// origin, which is in pixels. At m = 0.1 the scale is 10, so world x = 10000 lands at 1000 -
// originX. Lines outside the view are mapped and handed to the painter as well, so the number of
// polylines sets the base cost at each scale.
void drawScheme(QPainter& painter, const std::vector<QPolygonF>& lines, const ViewMapping& v) {
    painter.setPen(QPen(QColor(0, 0, 200), 1));
    // One polygon is reused for all lines, which saves allocating a new one for each.
    QPolygonF screen;
    for (const QPolygonF& line : lines) {
        screen.resize(line.size());
        for (int i = 0; i < line.size(); ++i)
            screen[i] = QPointF(line[i].x() / v.scaleX - v.originX, line[i].y() / v.scaleY - v.originY);
        painter.drawPolyline(screen);
    }
}

// Processor time of the whole process, every thread, in seconds.
double processCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// Wall times are in seconds, each the best of its repeated runs. They share one panned or unpanned
// view per scale, so the ratios to `scheme` are taken at the same m.
struct FrameTimes {
    double scheme = 0.0;
    double cold = 0.0;
    // It belongs to the run that gave `cold` and is not a minimum of its own.
    double coldCpu = 0.0; // processor time of that cold frame over all threads
    double pan = 0.0;
    double warm = 0.0;
};

// Times one complete frame. A null map leaves out the raster and nothing else, so the difference
// between the two kinds of frame is the raster's cost. The map is drawn before the scheme, which
// keeps the lines on top.
double timeFrame(QImage& screen, const std::vector<QPolygonF>& lines, RasterMap* map,
                 const ViewMapping& view) {
    const auto start = Clock::now();
    QPainter painter(&screen);
    painter.fillRect(screen.rect(), Qt::white);
    if (map)
        map->draw(painter, screen.rect(), view);
    drawScheme(painter, lines, view);
    // Ended explicitly so that whatever the painter still has to finish falls inside the measured
    // time.
    painter.end();
    return benchsupport::secondsSince(start);
}

// Runs the four kinds of frame in an order that matters: the warm frames rely on what the last pan
// run drew, and the caller saves the picture left in `screen`.
FrameTimes measure(QImage& screen, const std::vector<QPolygonF>& lines, RasterMap& map,
                   const RasterPlacement& p, double m, int repeat) {
    // The view's top left at the plan's centre less half a screen.
    const double scale = 1.0 / m;
    // The placement's y grows upwards while the view's grows downwards, hence the minus sign.
    const double cx = p.x0 + p.width / 2, cy = -(p.y0 + p.height / 2);
    // The origin is in pixels at this scale. A placement 20000 wide from x0 = 0 has cx = 10000; at
    // m = 0.1 that is pixel 1000, and the origin becomes 1000 - 960 = 40.
    ViewMapping view{cx / scale - kWidth / 2.0, cy / scale - kHeight / 2.0, scale, scale};
    FrameTimes t;
    // A start value far above a real frame time, so the first run replaces it.
    t.scheme = 1e9;
    for (int i = 0; i < repeat; ++i)
        t.scheme = std::min(t.scheme, timeFrame(screen, lines, nullptr, view));
    t.cold = 1e9;
    for (int i = 0; i < repeat; ++i) {
        // Cold means the map's own cache is cleared; nothing here drops the operating system's
        // cache of the file. The clearing stays outside both clocks.
        map.clearCache();
        const double cpuStart = processCpuSeconds();
        const double seconds = timeFrame(screen, lines, &map, view);
        if (seconds < t.cold) {
            t.cold = seconds;
            // Read after the wall time was taken, and kept only along with a new best, so that
            // both figures describe one run.
            t.coldCpu = processCpuSeconds() - cpuStart;
        }
    }
    ViewMapping panned = view;
    // A quarter of the view is 480 pixels, so three quarters of the panned frame were already
    // visible in the frame before it.
    panned.originX += kWidth / 4.0;
    t.pan = 1e9;
    for (int i = 0; i < repeat; ++i) {
        map.clearCache();
        // Untimed: it fills the cache for the first view, so the timed frame below has only the
        // newly uncovered part to fetch.
        timeFrame(screen, lines, &map, view);
        t.pan = std::min(t.pan, timeFrame(screen, lines, &map, panned));
    }
    // No clearing here: the last pan run has just drawn this very view. Moving this loop ahead of
    // the pan loop would measure something else.
    t.warm = 1e9;
    for (int i = 0; i < repeat; ++i)
        t.warm = std::min(t.warm, timeFrame(screen, lines, &map, panned));
    return t;
}

// Makes the test photo from formulas alone, with no random numbers: smooth waves in red and green,
// a fine x ^ y texture in blue and a dark grid 3 pixels wide every 200. The channels stay within
// 160 to 240 off the grid, so the casts to a byte do not wrap.
std::string writeJpeg(const std::string& folder, int size) {
    const std::string path = folder + "/photo.jpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(size);
    info.image_height = static_cast<JDIMENSION>(size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool line = x % 200 < 3 || y % 200 < 3;
            row[3 * x] = line ? 20 : static_cast<std::uint8_t>(200 + 40 * std::sin(x * 0.01));
            row[3 * x + 1] = line ? 20 : static_cast<std::uint8_t>(210 + 30 * std::cos(y * 0.013));
            row[3 * x + 2] = line ? 20 : static_cast<std::uint8_t>(190 + (x ^ y) % 50);
        }
        JSAMPROW pointer = row.data();
        // libjpeg takes an array of row pointers; here it is an array of one, so a single row is
        // held in memory.
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    // Finishing writes out what libjpeg still buffers, so it has to come before the destroy call
    // and fclose.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return path;
}

// The yardstick for the conversion. The clock covers opening the file, the header, all rows and
// the clean-up. The standard error handler ends the process on a fatal error, so no failure is
// returned.
double plainJpegDecode(const std::string& path) {
    const auto start = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) * info.output_components);
    unsigned long sum = 0;
    while (info.output_scanline < info.output_height) {
        JSAMPROW pointer = row.data();
        jpeg_read_scanlines(&info, &pointer, 1);
        // The scanline counter has already moved past the row just read; the modulo keeps the
        // index inside the row buffer whatever the picture's proportions.
        sum += row[info.output_scanline % row.size()];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    const double seconds = benchsupport::secondsSince(start);
    // Makes the sum observable, so the reads of the decoded bytes cannot be optimised away.
    if (sum == 1)
        std::printf(" ");
    return seconds;
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    // statm counts pages, and its second field is the resident size: with 4096-byte pages each one
    // counts as 4 kB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident size since the last reset, in kilobytes.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Copies `path` into `folder` when one is given.
void keep(const std::string& folder, const std::string& path) {
    if (folder.empty())
        return;
    // Taking the error code keeps copy_file from throwing: a failed copy is reported and the
    // benchmark goes on. The folder must already exist, as it is not created here.
    std::error_code error;
    std::filesystem::copy_file(path, folder + "/" + std::filesystem::path(path).filename().string(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        std::fprintf(stderr, "raster_bench: %s not kept: %s\n", path.c_str(), error.message().c_str());
}

// The blocks of the first `strips` strips of a JPEG, decoded as the converter
// lays them out (BGR or grey, 128 × 128 pixels).
std::vector<std::vector<std::uint8_t>> jpegBlocks(const std::string& path, int strips) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Must stand between reading the header, which sets the default output colour space, and
    // starting the decompression, which fixes it. The BGR order is an extension of libjpeg-turbo.
    info.out_color_space = info.num_components == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    const int bytes = info.output_components;
    // Rounded down, so a partial block at the right edge is left out: 10000 pixels give 78 blocks,
    // and the last 16 columns are unused.
    const int across = static_cast<int>(info.output_width) / 128;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) * bytes);
    std::vector<std::vector<std::uint8_t>> blocks;
    // Stops before a strip that would not have 128 full rows, so a small picture yields fewer
    // strips than asked for, down to none.
    for (int strip = 0; strip < strips && info.output_scanline + 128 <= info.output_height; ++strip) {
        const std::size_t first = blocks.size();
        blocks.resize(first + static_cast<std::size_t>(across),
                      std::vector<std::uint8_t>(static_cast<std::size_t>(128) * 128 * bytes));
        for (int r = 0; r < 128; ++r) {
            JSAMPROW pointer = row.data();
            jpeg_read_scanlines(&info, &pointer, 1);
            for (int b = 0; b < across; ++b)
                std::memcpy(blocks[first + b].data() + static_cast<std::size_t>(127 - r) * 128 * bytes,
                            row.data() + static_cast<std::size_t>(b) * 128 * bytes, 128 * bytes);
        }
    }
    // Decoding usually stops partway through the picture, where jpeg_finish_decompress would raise
    // a fatal error; aborting is allowed at any point.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return blocks;
}

// grownKb is the growth of the whole process, frame image included; cachePeakKb is what the map's
// cache reports of itself, printed beside it for comparison.
struct MemoryFigures {
    long grownKb = 0;
    long cachePeakKb = 0;
};

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: raster_bench [--size PIXELS] [--jpeg PIXELS] [--polylines N] [--repeat N]\n"
    "                    [--parts draw,jpeg,lzw] [--keep FOLDER] [--scales 1,0.3,0.1]\n"
    "  raster plans under a scheme frame, a JPEG's conversion and the LZW encoder\n"
    "  --size PIXELS       the side of the plans (20000)\n"
    "  --jpeg PIXELS       the side of the JPEG (10000)\n"
    "  --polylines N       polylines of the scheme frame (100000)\n"
    "  --repeat N          runs of each drawing, the best counts (3)\n"
    "  --parts LIST        what is measured (draw,jpeg,lzw)\n"
    "  --keep FOLDER       copies the plans, the JPEG and the last frames into FOLDER\n"
    "  --scales LIST       the scales drawn (1,0.3,0.1)\n";

int main(int argc, char** argv) {
    const benchsupport::BenchArguments args(
        argc, argv, kUsage, {"--size", "--jpeg", "--polylines", "--repeat", "--parts", "--keep", "--scales"},
        {}, benchsupport::BenchArguments::Sizes::None);
    const int size = args.integer("--size", 20000);
    const int jpegSize = args.integer("--jpeg", 10000);
    const int polylines = args.integer("--polylines", 100000);
    const int repeat = args.integer("--repeat", 3);
    // Commas around the list let `wanted` search for ",draw," and so match whole names only,
    // including the first and the last.
    const std::string parts = "," + args.text("--parts", "draw,jpeg,lzw") + ",";
    const std::string kept = args.text("--keep", "");
    std::vector<double> scales;
    {
        const std::string list = args.text("--scales", "1,0.3,0.1");
        for (std::size_t at = 0; at < list.size();) {
            // find returns npos at the last item, and the minimum turns that into the list's end.
            // "1,0.3,0.1" is cut at 1, 5 and 9. Each item must start with a number, since
            // std::stod throws otherwise.
            const std::size_t end = std::min(list.find(',', at), list.size());
            scales.push_back(std::stod(list.substr(at, end - at)));
            at = end + 1;
        }
    }
    auto wanted = [&](const char* part) {
        return parts.find("," + std::string(part) + ",") != std::string::npos;
    };
    // Line buffering shows each result as soon as it is measured, even when the output goes to a
    // file or a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before QGuiApplication reads it, so no display is needed; the final 0 leaves a platform
    // chosen by the user in place.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);

    benchsupport::TemporaryFolder folder("raster_bench");
    if (folder.path().empty()) {
        std::fprintf(stderr, "raster_bench: no temporary folder\n");
        return 1;
    }
    std::printf("raster_bench: plans of %d x %d pixels, a %d x %d view, %d polylines\n", size, size, kWidth,
                kHeight, polylines);
    bool allMet = true;
    // Compares and also records: one missed aim turns the closing line to "some aims not met".
    // Equality counts as met. The memory check passes two sizes in kilobytes instead of a ratio
    // and a limit.
    auto verdict = [&](double ratio, double aim) {
        const bool met = ratio <= aim;
        allMet = allMet && met;
        return met ? "met" : "NOT met";
    };
    long screenKb = static_cast<long>(kWidth) * kHeight * 4 / 1024;
    long cacheBoundKb = static_cast<long>(RasterMap::kDefaultCacheBytes / 1024);
    for (int bits : {8, 24}) {
        if (!wanted("draw"))
            break;
        auto start = Clock::now();
        const std::string path = buildPlan(folder.path(), size, bits);
        // Opened at its end, so tellg gives the file's size.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::printf("\n%d-bit plan written in %.1f s, %.1f MB on disk\n", bits,
                    benchsupport::secondsSince(start), static_cast<double>(in.tellg()) / 1e6);
        keep(kept, path);
        {
            // What one block costs a cold frame at m = 0.1 on one thread:
            // read, decoded and reduced by 8, then made an image.
            std::string error, status;
            const auto plan = RasterPlan::open(path, error);
            // Caps the work at 4000 cells, taken row by row from the first: with 157 cells across,
            // k = 200 is column 43 of row 1.
            const int cells = std::min(plan->across() * plan->down(), 4000);
            double read = 1e9, image = 1e9;
            // The blocks are kept between the two steps so that reading and image making can be
            // timed apart.
            std::vector<PixelBlock> blocks(static_cast<std::size_t>(cells));
            for (int i = 0; i < repeat; ++i) {
                auto start = Clock::now();
                for (int k = 0; k < cells; ++k)
                    blocks[k] = plan->readCell(k % plan->across(), k / plan->across(), 8, &status);
                read = std::min(read, benchsupport::secondsSince(start));
                start = Clock::now();
                for (const PixelBlock& block : blocks)
                    cellImage(block, plan->palette());
                image = std::min(image, benchsupport::secondsSince(start));
            }
            std::printf(
                "  a block at m = 0.1 on one thread: read and reduced %.1f us, made an image %.1f us\n",
                read / cells * 1e6, image / cells * 1e6);
        }
        RasterMap map;
        QString message;
        map.open(QString::fromStdString(path), message);
        const RasterPlacement placement = map.index().entries().begin()->second.placement;
        const auto lines =
            buildScheme(polylines, placement.x0, -(placement.y0 + placement.height), placement.width);
        QImage screen(kWidth, kHeight, QImage::Format_RGB32);
        std::printf("  %-6s %10s %10s %6s %10s %6s %10s %6s %10s\n", "m", "scheme s", "cold s", "ratio",
                    "pan s", "ratio", "warm s", "ratio", "cold cpu s");
        for (double m : scales) {
            const FrameTimes t = measure(screen, lines, map, placement, m, repeat);
            // The last frame drawn (warm, panned), for comparing two builds'
            // pictures.
            if (!kept.empty())
                screen.save(QString::fromStdString(kept + "/frame" + std::to_string(bits) + "-" +
                                                   std::to_string(static_cast<int>(std::lround(m * 100))) +
                                                   ".png"));
            std::printf("  %-6.2f %10.4f %10.4f %6.2f %10.4f %6.2f %10.4f %6.2f %10.4f\n", m, t.scheme,
                        t.cold, t.cold / t.scheme, t.pan, t.pan / t.scheme, t.warm, t.warm / t.scheme,
                        t.coldCpu);
            // The exact comparison works because std::stod reads "1" and "0.1" to the same doubles
            // as the literals. Other scales are printed without an aim.
            if (m == 1.0) {
                std::printf("    aim: cold frame at m = 1 <= 1.5x: %s\n", verdict(t.cold / t.scheme, 1.5));
                std::printf("    aim: frame after a pan by a quarter screen <= 1.15x: %s\n",
                            verdict(t.pan / t.scheme, 1.15));
            }
            if (m == 0.1) {
                std::printf("    aim: m = 0.1 <= 1.3x: cold %s, warm %s\n", verdict(t.cold / t.scheme, 1.3),
                            verdict(t.warm / t.scheme, 1.3));
            }
        }
        // Peak memory of the drawing alone: the frames above give their
        // blocks back, the peak resident size is reset (Linux clear_refs)
        // and read again after a fresh map has drawn.
        map.clear();
        MemoryFigures memory;
        {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the starting size is read.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = residentKb();
            // A map of its own starts with an empty cache, so its peak covers these frames alone.
            // The frame image is also created after the starting size is taken, which is why the
            // bound includes a screen.
            RasterMap fresh;
            QString text;
            fresh.open(QString::fromStdString(path), text);
            QImage frame(kWidth, kHeight, QImage::Format_RGB32);
            // These scales are fixed, whatever --scales says, so the memory figure stays
            // comparable. Each is drawn at four positions 480 pixels apart, from 0 to 1440,
            // without the scheme.
            for (double m : {1.0, 0.3, 0.1}) {
                const double scale = 1.0 / m;
                for (int pan = 0; pan < 4; ++pan) {
                    const ViewMapping view{
                        (placement.x0 + placement.width / 2) / scale - kWidth / 2.0 + pan * kWidth / 4.0,
                        -(placement.y0 + placement.height / 2) / scale - kHeight / 2.0, scale, scale};
                    QPainter painter(&frame);
                    fresh.draw(painter, frame.rect(), view);
                }
            }
            // Read while the map and the frame still exist, as the cache's peak is asked of the
            // map itself.
            memory = {peakResidentKb() - before, static_cast<long>(fresh.cache().peakBytes() / 1024)};
        }
        std::printf(
            "  drawing's peak memory: %ld kB grown (cache peak %ld kB), bound %ld kB cache + "
            "%ld kB screen: %s\n",
            memory.grownKb, memory.cachePeakKb, cacheBoundKb, screenKb,
            verdict(static_cast<double>(memory.grownKb), static_cast<double>(cacheBoundKb + screenKb)));
        // Only one large plan lies in the temporary folder at a time; a copy was already made
        // above if asked for.
        std::remove(path.c_str());
    }

    // Written once and shared by both parts; the path stays empty when neither is wanted.
    const std::string jpeg = wanted("jpeg") || wanted("lzw") ? writeJpeg(folder.path(), jpegSize) : "";
    if (wanted("jpeg")) {
        double plain = 1e9, converted = 1e9, convertedCpu = 0.0;
        for (int i = 0; i < repeat; ++i) {
            plain = std::min(plain, plainJpegDecode(jpeg));
            const auto start = Clock::now();
            const double cpuStart = processCpuSeconds();
            // Each run writes to the same path, so the file kept afterwards comes from the last
            // run, not necessarily from the fastest.
            const ConvertResult result = convertJpegToRaster(jpeg, folder.path() + "/photo.grf");
            const double seconds = benchsupport::secondsSince(start);
            if (seconds < converted) {
                converted = seconds;
                convertedCpu = processCpuSeconds() - cpuStart;
            }
            if (!result.ok)
                std::fprintf(stderr, "raster_bench: %s\n", result.message.c_str());
        }
        // The processor time over all threads shows how much of the machine the
        // conversion had beside its wall time.
        std::printf("\n%d x %d JPEG: libjpeg decode %.3f s, conversion %.3f s (%.3f s of processor over its "
                    "threads), ratio %.2f\n",
                    jpegSize, jpegSize, plain, converted, convertedCpu, converted / plain);
        std::printf("  aim: conversion <= 2x the plain decode: %s\n", verdict(converted / plain, 2.0));
        keep(kept, folder.path() + "/photo.grf");
    }
    if (wanted("lzw")) {
        // One thread, one encoder, as each of the writer's coders runs.
        const auto blocks = jpegBlocks(jpeg, 8);
        LzwEncoder encoder;
        std::vector<std::uint8_t> coded;
        double best = 1e9;
        // Reset in each run, so the totals printed are those of a single pass and match the best
        // single time.
        std::size_t in = 0, out = 0;
        for (int i = 0; i < repeat; ++i) {
            in = out = 0;
            const auto start = Clock::now();
            for (const auto& block : blocks) {
                // Clearing a vector keeps its capacity, so after the first blocks the timing is
                // hardly touched by allocation.
                coded.clear();
                encoder.compress(block, coded);
                in += block.size();
                out += coded.size();
            }
            best = std::min(best, benchsupport::secondsSince(start));
        }
        std::printf(
            "\nLZW encoder on one thread: %zu blocks, %.1f MB in %.3f s = %.0f MB/s, coded to %.1f%%\n",
            blocks.size(), static_cast<double>(in) / 1e6, best, static_cast<double>(in) / 1e6 / best,
            100.0 * static_cast<double>(out) / static_cast<double>(in));
    }
    std::printf("\nraster_bench: %s\n", allMet ? "every aim met" : "some aims not met");
    // Missed aims show only in the text; the exit status stays 0, so a script has to read the last
    // line.
    return 0;
}
