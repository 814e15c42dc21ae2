// pelta's main window at 10^4 and 10^5 consumers, driven as a user drives it.
//
// For each size a network is written with netgen and throttled once with
// the program folder's trelk (-dross -dross_yes), as an engineer's first run
// on a new network stores the consumers' resistances. Then each round starts
// a child from a program folder of the bench's own (the programs hard-linked,
// the data copied, a home folder of its own), which starts pelta in its
// process as pelta's main does (the journeys' harness, journey.h), logs in
// with the scheme on its command line and works the real main window with
// real key and mouse events:
//  - login: from the click on "OK" of the login window to the main window's
//    first paint, to the first progress indication (a progress bar, a
//    splash or the wait cursor) and to the first paint of the scheme with
//    the network drawn;
//  - three notches of the mouse wheel over the scheme and F3 ("Отобразить
//    всю схему"): to the last paint that drew the network again, with the
//    drawing indexes built meanwhile;
//  - "Расчет" / "Фактический" / "Расчет": trelk's own time (the child
//    process seen from its start to its end), then from trelk's end to the
//    scheme drawn with the new results, to "Расчет закончен" painted on the
//    protocol bar and to the window taking input again;
//  - one full update of the command states (MainFrame::refreshCommandStates),
//    and the wall time of closing an element window (a section's, opened by
//    a double click, closed with "Отмена") and of switching from a table
//    window back to the scheme ("Окно" / "Предыдущее окно");
//  - "Запросы" / "Отчеты", "Участки теплопроводов", "OK": to the table
//    window drawn and taking input, and whether the scheme file changed (its
//    bytes, and PRAGMA data_version of a second connection);
//  - pelta's peak resident size (VmHWM) at the end.
// A step ends when the program's thread, ticking every 2 ms, has run 100 ms
// without a pause of more than 30 ms, and the paints it waits for are done.
// Each figure is the median of the rounds; the aims are judged at the
// largest size. GUI_BENCH_TRACE=1 in the environment writes the paints and
// pauses behind some figures, the run's protocol, and the peak and resident
// size after each step, to the rounds' logs.
//
//   gui_bench [--sizes "10000 100000"] [--rounds N] [--work DIR] [--pictures DIR]
//   (under xvfb-run; --help tells more)

#include "app/gui/frame/mainframe.h"
#include "app/gui/journeys/journey.h"
#include "app/gui/journeys/journeymain.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "app/gui/schemeview/schemeview.h"
#include "app/program/peltaprogram.h"
#include "app/runs/protocolbar.h"
#include "bench/support/benchsupport.h"
#include "testsupport/programfolder.h"
#include "tools/netgen/netgen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;
using journey::User;

namespace {

// Aims at the largest size.
constexpr double kAimLoginSeconds = 3.0;
constexpr double kAimResultsSeconds = 1.0;
constexpr double kAimStatesSeconds = 0.010;
constexpr double kAimTableSeconds = 0.3;
constexpr double kAimPeakMegabytes = 400.0;

// The environment of a round's child: the file its figures go to, the folder of its pictures.
constexpr const char* kRoundOut = "GUI_BENCH_ROUND_OUT";
constexpr const char* kRoundPictures = "GUI_BENCH_PICTURES";
constexpr const char* kRoundSize = "GUI_BENCH_SIZE";

// How long a step may keep the program busy, a large scheme's opening among them.
constexpr std::chrono::seconds kLongWait{600};

// A round's child that has not ended by then is taken for hung.
constexpr int kRoundTimeoutSeconds = 1800;

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// --- What the program's thread shows (lives on it) -----------------------------------------

class Recorder : public QObject {
public:
    struct Paint {
        double start = 0, done = -1;
        int networkBefore = 0, networkAfter = 0;
    };

    Recorder() {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(2);
        QObject::connect(&beat_, &QTimer::timeout, this, [this] { beats.push_back(now()); });
        beat_.start();
        qApp->installEventFilter(this);
    }
    ~Recorder() override { qApp->removeEventFilter(this); }

    // Forgets what the last step recorded.
    void mark() {
        inputs.clear();
        schemePaints.clear();
        tablePaints.clear();
        beats.clear();
        framePaint = progress = protocolEnd = -1;
        frameAtFirstInput = -1;
        networkAtMark = networkRenders();
    }

    std::vector<double> inputs;      // clicks, keys, wheel turns
    std::vector<Paint> schemePaints; // paints of the active scheme view
    std::vector<Paint> tablePaints;  // paints inside a table window
    std::vector<double> beats;       // the program's thread free
    double framePaint = -1;          // first paint of the main window
    int frameAtFirstInput = -1;      // whether the main window was up at the first input
    double progress = -1;            // first progress indication painted
    double protocolEnd = -1;         // "Расчет закончен" painted on the protocol bar
    bool watchProtocol = false;
    int networkAtMark = 0;

    static int networkRenders() {
        app::CPeltaView* view = journey::activeSchemeViewOnScreen();
        return view ? view->layerRenders().network : 0;
    }

    // The paints of the scheme that drew the network again, in order.
    std::vector<Paint> networkPaints() const {
        std::vector<Paint> drawn;
        int count = networkAtMark;
        for (const Paint& p : schemePaints)
            if (p.done >= 0 && p.networkAfter > count) {
                drawn.push_back(p);
                count = p.networkAfter;
            }
        return drawn;
    }

    // The end of the first 100 ms after `from` in which the thread was never
    // held for more than 30 ms: its start.
    double freeAfter(double from) const {
        constexpr double kHeld = 0.030, kQuiet = 0.100;
        double last = from, quietSince = -1;
        for (double b : beats) {
            if (b < from)
                continue;
            if (b - last > kHeld || quietSince < 0)
                quietSince = b;
            last = b;
            if (b - quietSince >= kQuiet)
                return quietSince;
        }
        return quietSince >= 0 ? quietSince : from;
    }

    // Seconds from the last input to the thread free again and the first of
    // `paints` begun after it drawn; -1 without an input.
    double sinceLastInput(const std::vector<Paint>& paints) const {
        if (inputs.empty())
            return -1;
        const double from = inputs.back();
        double end = freeAfter(from);
        for (const Paint& p : paints)
            if (p.start >= from && p.done >= 0) {
                end = std::max(end, p.done);
                break;
            }
        return end - from;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: // a key that is a shortcut reaches no widget but as this
        case QEvent::Wheel:
            if (watched->isWidgetType()) {
                if (inputs.empty())
                    frameAtFirstInput = journey::mainWindowOnScreen() != nullptr;
                inputs.push_back(now());
            }
            break;
        case QEvent::Paint:
            if (auto* widget = qobject_cast<QWidget*>(watched))
                paint(widget);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void paint(QWidget* widget) {
        const double t = now();
        if (progress < 0 && (QGuiApplication::overrideCursor() || qobject_cast<QProgressBar*>(widget) ||
                             qobject_cast<QProgressDialog*>(widget) || qobject_cast<QSplashScreen*>(widget)))
            progress = t;
        app::MainFrame* frame = qobject_cast<app::MainFrame*>(widget->window());
        if (!frame)
            return;
        if (framePaint < 0)
            framePaint = t;
        if (watchProtocol && std::getenv("GUI_BENCH_TRACE") && frame->protocolView() &&
            frame->protocolView()->isAncestorOf(widget))
            std::fprintf(stderr, "trace protocol paint %.3f %s: %s\n", t, widget->metaObject()->className(),
                         frame->protocolView()->text().right(40).toUtf8().constData());
        if (watchProtocol && protocolEnd < 0 && frame->protocolView() &&
            frame->protocolView()->isAncestorOf(widget) &&
            frame->protocolView()->text().contains(QStringLiteral("Расчет закончен")))
            protocolEnd = t;
        auto* view = qobject_cast<app::CPeltaView*>(widget->parentWidget());
        if (view && view->viewport() == widget) {
            schemePaints.push_back({t, -1, view->layerRenders().network, 0});
            const std::size_t at = schemePaints.size() - 1;
            QPointer<app::CPeltaView> still(view);
            QMetaObject::invokeMethod(
                this,
                [this, at, still] {
                    if (at < schemePaints.size()) {
                        schemePaints[at].done = now();
                        schemePaints[at].networkAfter = still ? still->layerRenders().network : 0;
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        for (QWidget* up = widget; up && up != frame; up = up->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(up)) {
                if (qobject_cast<app::SchemeViewBase*>(sub->widget()))
                    return;
                tablePaints.push_back({t, -1, 0, 0});
                const std::size_t at = tablePaints.size() - 1;
                QMetaObject::invokeMethod(
                    this,
                    [this, at] {
                        if (at < tablePaints.size())
                            tablePaints[at].done = now();
                    },
                    Qt::QueuedConnection);
                return;
            }
    }

    QTimer beat_;
};

// --- trelk seen from outside: the children of this process ---------------------------------

class ChildWatch {
public:
    void start() {
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                scan();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    ~ChildWatch() { stop(); }

    // The first start and the last end of the children seen (-1: none).
    std::pair<double, double> span() {
        std::lock_guard lock(mutex_);
        double first = -1, last = -1;
        for (const auto& [pid, life] : children_) {
            if (first < 0 || life.first < first)
                first = life.first;
            if (life.second > last)
                last = life.second;
        }
        return {first, last};
    }
    std::string names() {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& name : names_)
            text += (text.empty() ? "" : ",") + name;
        return text;
    }

private:
    // The children of every thread of this process (the kernel's lists), and their states.
    void scan() {
        const double t = now();
        std::set<int> alive;
        if (DIR* dir = ::opendir("/proc/self/task")) {
            while (dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                    continue;
                std::ifstream list(std::string("/proc/self/task/") + entry->d_name + "/children");
                for (int pid; list >> pid;) {
                    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                    std::string line;
                    if (!std::getline(stat, line))
                        continue;
                    const std::size_t open = line.find('(');
                    const std::size_t close = line.rfind(')');
                    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size() ||
                        line[close + 2] == 'Z')
                        continue;
                    alive.insert(pid);
                    std::lock_guard lock(mutex_);
                    if (!children_.count(pid)) {
                        children_[pid] = {t, -1};
                        names_.insert(line.substr(open + 1, close - open - 1));
                    }
                }
            }
            ::closedir(dir);
        }
        std::lock_guard lock(mutex_);
        for (auto& [pid, life] : children_)
            if (life.second < 0 && !alive.count(pid))
                life.second = t;
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<int, std::pair<double, double>> children_;
    std::set<std::string> names_;
};

// --- The scheme file seen from outside -------------------------------------------------------

std::uint64_t fileHash(const stdfs::path& path) {
    std::uint64_t hash = 1469598103934665603ull;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash =
                (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) * 1099511628211ull;
    }
    return hash;
}

std::uint64_t schemeBytes(const stdfs::path& scheme) {
    std::uint64_t hash = fileHash(scheme);
    for (const char* tail : {"-wal", "-journal"}) {
        const stdfs::path side = scheme.string() + tail;
        std::error_code error;
        if (stdfs::exists(side, error))
            hash = hash * 31 + fileHash(side);
    }
    return hash;
}

// A second connection that tells whether another one committed since it last looked.
class SecondConnection {
public:
    explicit SecondConnection(const stdfs::path& scheme) {
        if (sqlite3_open_v2(scheme.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~SecondConnection() { sqlite3_close(db_); }
    long dataVersion() const {
        if (!db_)
            return -1;
        sqlite3_stmt* statement = nullptr;
        long version = -1;
        if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return version;
    }

private:
    sqlite3* db_ = nullptr;
};

long peakKbOfThisProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// With GUI_BENCH_TRACE, the peak and the current resident size after a step.
void traceMemory(const char* step) {
    if (!std::getenv("GUI_BENCH_TRACE"))
        return;
    std::ifstream status("/proc/self/status");
    std::string peak, resident;
    // "VmHWM:\t  412120 kB": the figure and its unit.
    const auto figure = [](const std::string& line) {
        return line.substr(std::min(line.find_first_not_of(" \t", 6), line.size()));
    };
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            peak = figure(line);
        else if (line.rfind("VmRSS:", 0) == 0)
            resident = figure(line);
    }
    std::fprintf(stderr, "trace memory after %s: peak %s, resident %s\n", step, peak.c_str(),
                 resident.c_str());
}

// --- One round: pelta driven in this process -------------------------------------------------

using Figures = std::map<std::string, double>;

// Lets the program settle after a step: a pause, then the thread must answer.
void quiet(User& user, int milliseconds = 600) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    user.look([] { return 0; });
}

void savePicture(User& user, const std::string& name) {
    const char* folder = std::getenv(kRoundPictures);
    if (!folder || !*folder)
        return;
    const std::string file = (stdfs::path(folder) / (name + ".png")).string();
    user.look([&] {
        QPixmap picture;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            picture = screen->grabWindow(0);
        if (picture.isNull())
            if (QWidget* frame = journey::mainWindowOnScreen())
                picture = frame->grab();
        return !picture.isNull() && picture.save(QString::fromStdString(file));
    });
}

// A section of the network whose middle is on screen, well inside the view.
journey::SchemePoint sectionOnScreen(User& user) {
    const journey::SchemeCheck scheme(user.scheme());
    const auto sections = scheme.rows("SELECT uzel1, uzel2 FROM [Участок теплопровода] "
                                      "WHERE uzel1 <> '' AND uzel2 <> '' ORDER BY nomer LIMIT 400");
    for (std::size_t i = sections.size() / 2; i < sections.size(); ++i) {
        journey::SchemePoint point;
        try {
            point = scheme.linkMiddle(sections[i]);
        } catch (const journey::JourneyFailure&) {
            continue;
        }
        const bool inside = user.look([point] {
            app::CPeltaView* view = journey::activeSchemeViewOnScreen();
            if (!view)
                return false;
            const view::Pixel pixel = view->transform().WorldToClient(point.x, point.y);
            const QRect area = view->viewport()->rect().adjusted(40, 40, -40, -40);
            return area.contains(QPoint(pixel.x, pixel.y));
        });
        if (inside)
            return point;
    }
    throw journey::JourneyFailure("no section of the network lies inside the scheme view");
}

// F3 to the widget with the focus, or the tool button of the command when none has it.
void showWholeScheme(User& user) {
    if (user.look([] { return QApplication::focusWidget() != nullptr; }))
        user.key(Qt::Key_F3);
    else
        user.toolButton("Отобразить всю схему");
}

void measureRound(User& user, Recorder& recorder, Figures& f) {
    const std::string size = std::getenv(kRoundSize) ? std::getenv(kRoundSize) : "";

    // Login to the scheme drawn.
    user.look([&] {
        recorder.mark();
        return 0;
    });
    user.startPelta(kLongWait);
    quiet(user);
    user.look([&] {
        const std::vector<Recorder::Paint> drawn = recorder.networkPaints();
        // The click on "OK" of the login window: the last input before the scheme came.
        double login = -1;
        const double scheme = drawn.empty() ? -1 : drawn.front().done;
        for (double t : recorder.inputs)
            if (scheme < 0 || t < drawn.front().start)
                login = t;
        f["login_scheme"] = scheme < 0 || login < 0 ? -1 : scheme - login;
        f["login_main"] = recorder.frameAtFirstInput == 1 ? 0
                          : recorder.framePaint < 0       ? -1
                                                          : std::max(0.0, recorder.framePaint - login);
        f["login_progress"] = recorder.progress < 0 ? -1 : std::max(0.0, recorder.progress - login);
        return 0;
    });
    savePicture(user, "gui_bench_" + size + "_scheme");
    traceMemory("login");

    // Three notches of the wheel over a section, then F3.
    const journey::SchemePoint section = sectionOnScreen(user);
    for (const bool whole : {false, true}) {
        const long indexBefore = app::SchemeDrawIndex::builtInProcess();
        user.look([&] {
            recorder.mark();
            return 0;
        });
        if (!whole)
            user.wheelScheme(section, 3);
        else
            showWholeScheme(user);
        quiet(user);
        const char* name = whole ? "f3" : "zoom";
        user.look([&] {
            if (std::getenv("GUI_BENCH_TRACE")) {
                QWidget* focus = QApplication::focusWidget();
                std::fprintf(stderr, "trace %s: focus %s, %zu inputs, renders at mark %d\n", name,
                             focus ? focus->metaObject()->className() : "none", recorder.inputs.size(),
                             recorder.networkAtMark);
                for (const Recorder::Paint& p : recorder.schemePaints)
                    std::fprintf(stderr, "  paint %.3f..%.3f network %d -> %d\n", p.start, p.done,
                                 p.networkBefore, p.networkAfter);
            }
            return 0;
        });
        user.look([&] {
            const std::vector<Recorder::Paint> drawn = recorder.networkPaints();
            const double from = recorder.inputs.empty() ? -1 : recorder.inputs.front();
            const double end = drawn.empty() ? -1 : std::max(drawn.back().done, recorder.freeAfter(from));
            f[name] = from < 0 || end < 0 ? -1 : end - from;
            return 0;
        });
        f[std::string(name) + "_index"] =
            static_cast<double>(app::SchemeDrawIndex::builtInProcess() - indexBefore);
        traceMemory(name);
    }

    // The regime run from "Расчет".
    user.menu({"Расчет", "Фактический"});
    user.waitForWindow("Установки расчета фактического режима");
    // The design outdoor temperature of netgen's networks.
    user.fill("Температура наружного воздуха", "-25");
    ChildWatch children;
    user.look([&] {
        recorder.mark();
        recorder.watchProtocol = true;
        return 0;
    });
    children.start();
    user.press("Расчет");
    user.waitUntil(
        QStringLiteral("the end of the run in the protocol"),
        [] {
            app::MainFrame* frame = journey::mainWindowOnScreen();
            app::ProtocolBar* bar = frame ? frame->protocolView() : nullptr;
            return bar && !bar->isRunning() &&
                   (bar->text().contains(QStringLiteral("Расчет закончен")) ||
                    bar->text().contains(QStringLiteral("Смотрите файл протокола")));
        },
        std::chrono::seconds(900));
    user.waitForMainWindow(kLongWait);
    quiet(user, 1000);
    children.stop();
    const QString protocol = user.look([] { return journey::mainWindowOnScreen()->protocolView()->text(); });
    if (!protocol.contains(QStringLiteral("Расчет закончен")))
        throw journey::JourneyFailure("the regime run did not end well:\n" +
                                      protocol.right(600).toStdString());
    const auto [trelkStart, trelkEnd] = children.span();
    std::fprintf(stderr, "gui_bench: children of the run: %s\n", children.names().c_str());
    if (std::getenv("GUI_BENCH_TRACE"))
        std::fprintf(stderr, "trace protocol:\n%s\n",
                     user.look([] { return journey::mainWindowOnScreen()->protocolView()->text(); })
                         .toUtf8()
                         .constData());
    user.look([&, trelkStart = trelkStart, trelkEnd = trelkEnd] {
        recorder.watchProtocol = false;
        if (trelkStart < 0 || trelkEnd < 0) {
            f["run_trelk"] = f["run_results"] = f["run_protocol"] = f["run_free"] = -1;
            return 0;
        }
        f["run_trelk"] = trelkEnd - trelkStart;
        double results = -1;
        for (const Recorder::Paint& p : recorder.networkPaints())
            if (p.start >= trelkEnd)
                results = p.done;
        f["run_results"] = results < 0 ? -1 : results - trelkEnd;
        // The bar may be painted before the watcher of the children sees trelk gone: that is at once.
        f["run_protocol"] = recorder.protocolEnd < 0 ? -1 : std::max(0.0, recorder.protocolEnd - trelkEnd);
        f["run_free"] = recorder.freeAfter(trelkEnd) - trelkEnd;
        return 0;
    });
    savePicture(user, "gui_bench_" + size + "_results");
    traceMemory("the run");

    // One full update of the command states, the middle of three.
    f["states"] = user.look([] {
        app::MainFrame* frame = journey::mainWindowOnScreen();
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            const double t = now();
            frame->refreshCommandStates();
            times.push_back(now() - t);
        }
        std::sort(times.begin(), times.end());
        return times[1];
    });

    // An element window closed: a section zoomed to, opened, "Отмена".
    showWholeScheme(user);
    quiet(user);
    const journey::SchemePoint target = sectionOnScreen(user);
    user.wheelScheme(target, 5);
    quiet(user);
    user.doubleClickScheme(target);
    user.waitUntil(QStringLiteral("an element window"),
                   [] { return QApplication::activeModalWidget() != nullptr; });
    quiet(user, 300);
    user.look([&] {
        recorder.mark();
        return 0;
    });
    user.press("Отмена", kLongWait);
    user.backToScheme();
    quiet(user);
    user.look([&] {
        f["close_window"] = recorder.sinceLastInput(recorder.schemePaints);
        return 0;
    });
    showWholeScheme(user);
    quiet(user);
    traceMemory("the element window");

    // UT_OUT from "Запросы" / "Отчеты".
    user.look([&] {
        recorder.mark();
        return 0;
    });
    user.menu({"Запросы", "Отчеты"});
    user.waitForWindow("Выберите таблицу объекта с результатами расчета");
    f["table_chooser"] = user.look([&] {
        return recorder.inputs.empty() ? -1.0
                                       : recorder.freeAfter(recorder.inputs.back()) - recorder.inputs.back();
    });
    user.clickListItem("Участки теплопроводов");
    quiet(user, 300);
    const SecondConnection second(user.scheme());
    const long versionBefore = second.dataVersion();
    const std::uint64_t bytesBefore = schemeBytes(user.scheme());
    user.look([&] {
        recorder.mark();
        return 0;
    });
    user.press("OK", kLongWait);
    user.waitUntil(QStringLiteral("the table window"), [] {
        app::MainFrame* frame = journey::mainWindowOnScreen();
        QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
        QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
        return sub && sub->windowTitle().contains(QStringLiteral("Участки теплопроводов")) &&
               !QApplication::activeModalWidget();
    });
    quiet(user);
    user.look([&] {
        f["table_open"] = recorder.sinceLastInput(recorder.tablePaints);
        const double from = recorder.inputs.empty() ? -1 : recorder.inputs.back();
        if (std::getenv("GUI_BENCH_TRACE")) {
            std::fprintf(stderr, "trace table: from %.3f free %.3f\n", from, recorder.freeAfter(from));
            double last = from;
            for (double b : recorder.beats)
                if (b >= from) {
                    if (b - last > 0.010)
                        std::fprintf(stderr, "  held %.3f..%.3f\n", last, b);
                    last = b;
                }
            for (const Recorder::Paint& p : recorder.tablePaints)
                std::fprintf(stderr, "  table paint %.3f..%.3f\n", p.start, p.done);
        }
        return 0;
    });
    f["table_version_changed"] = second.dataVersion() != versionBefore ? 1 : 0;
    f["table_bytes_changed"] = schemeBytes(user.scheme()) != bytesBefore ? 1 : 0;
    savePicture(user, "gui_bench_" + size + "_table");
    traceMemory("the table window");

    // Back to the scheme from the table window.
    user.look([&] {
        recorder.mark();
        return 0;
    });
    user.menu({"Окно", "Предыдущее окно"});
    user.waitUntil(QStringLiteral("the scheme window active"), [] {
        app::MainFrame* frame = journey::mainWindowOnScreen();
        QMdiArea* area = frame ? frame->findChild<QMdiArea*>() : nullptr;
        QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
        return sub && qobject_cast<app::SchemeViewBase*>(sub->widget());
    });
    quiet(user);
    user.look([&] {
        f["switch_window"] = recorder.sinceLastInput(recorder.schemePaints);
        return 0;
    });

    f["peak_mb"] = static_cast<double>(peakKbOfThisProcess()) / 1024.0;
}

int runRound() {
    int argc = 1;
    char name[] = "gui_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    app::setUpProgramProcess();
    Figures figures;
    std::string failure;
    {
        Recorder recorder;
        journey::run([&](User& user) {
            try {
                measureRound(user, recorder, figures);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "gui_bench: the round failed: %s\n", failure.c_str());
        return 1;
    }
    std::ofstream out(std::getenv(kRoundOut));
    for (const auto& [key, value] : figures)
        out << key << ' ' << value << '\n';
    return out ? 0 : 1;
}

// --- The bench's own side ----------------------------------------------------------------------

// Runs `program` with `args`, its output to `log`; the exit code, -1 when it did not end well.
int runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& log,
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               int timeoutSeconds = kRoundTimeoutSeconds) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tailOf(const std::string& log, std::size_t lines) {
    std::ifstream in(log);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string text;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        text += "    " + all[i] + "\n";
    return text;
}

// The network of `consumers` at `path`, throttled once; false on a failure (told).
bool prepareNetwork(const std::string& programDir, const stdfs::path& program, int consumers,
                    const stdfs::path& path) {
    const stdfs::path ready = path.string() + ".ready";
    if (stdfs::exists(ready) && stdfs::exists(path))
        return true;
    stdfs::remove(path);
    const bool written =
        runInChild<int>("gui_bench", [&] {
            netgen::Options options;
            options.consumers = consumers;
            options.seed = 42;
            const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
            netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), path.string(),
                                        netgen::generateNetwork(options, reference));
            return 1;
        }) == 1;
    if (!written) {
        std::printf("%d: netgen did not write the network\n", consumers);
        return false;
    }
    const std::string log = path.string() + ".dross.log";
    const int code = runProgram((program / "trelk").string(),
                                {path.string(), "-Tn", "-25", "-dross", "-dross_yes", "-threads", "1"}, log);
    if (code < 0 || (code & 1) != 0) {
        std::printf("%d: the throttling run failed (exit %d), %s:\n%s", consumers, code, log.c_str(),
                    tailOf(log, 10).c_str());
        return false;
    }
    std::ofstream(ready.string()) << "1\n";
    return true;
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Row {
    const char* key;
    const char* label;
    enum Kind { Seconds, Milliseconds, Count, YesNo, Megabytes } kind;
};

const std::vector<Row> kRows = {
    {"login_main", "login: main window first painted (s)", Row::Seconds},
    {"login_progress", "login: progress indication shown (s; none: -)", Row::Seconds},
    {"login_scheme", "login: scheme drawn (s)", Row::Seconds},
    {"zoom", "three wheel notches, to the scheme drawn (s)", Row::Seconds},
    {"zoom_index", "  drawing indexes built meanwhile", Row::Count},
    {"f3", "F3, to the whole scheme drawn (s)", Row::Seconds},
    {"f3_index", "  drawing indexes built meanwhile", Row::Count},
    {"run_trelk", "regime run: trelk's own time (s)", Row::Seconds},
    {"run_results", "  trelk's end to the results on the scheme (s)", Row::Seconds},
    {"run_protocol", "  trelk's end to \"Расчет закончен\" shown (s)", Row::Seconds},
    {"run_free", "  trelk's end to the window taking input (s)", Row::Seconds},
    {"states", "one full update of the command states (ms)", Row::Milliseconds},
    {"close_window", "closing an element window (s)", Row::Seconds},
    {"switch_window", "from the table window back to the scheme (s)", Row::Seconds},
    {"table_chooser", "\"Отчеты\": the table chooser shown (s)", Row::Seconds},
    {"table_open", "UT_OUT opened, to the table drawn (s)", Row::Seconds},
    {"table_version_changed", "  a commit seen by a second connection", Row::YesNo},
    {"table_bytes_changed", "  the scheme file's bytes changed", Row::YesNo},
    {"peak_mb", "pelta's peak resident size (MB)", Row::Megabytes},
};

// `text` left-aligned in `width` characters (a UTF-8 text counted by its characters).
std::string padded(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return text + std::string(characters < width ? width - characters : 0, ' ');
}

std::string shown(const Row& row, double value, bool measured) {
    char text[64];
    if (!measured)
        return "(failed)";
    if (value < 0)
        return "-";
    switch (row.kind) {
    case Row::Seconds:
        std::snprintf(text, sizeof text, "%.3f", value);
        break;
    case Row::Milliseconds:
        std::snprintf(text, sizeof text, "%.2f", value * 1000.0);
        break;
    case Row::Count:
        std::snprintf(text, sizeof text, "%.0f", value);
        break;
    case Row::YesNo:
        return value > 0 ? "yes" : "no";
    case Row::Megabytes:
        std::snprintf(text, sizeof text, "%.0f", value);
        break;
    }
    return text;
}

const char* kUsage =
    "usage: gui_bench [--sizes \"10000 100000\"] [--rounds N] [--work DIR] [--pictures DIR]\n"
    "  pelta's real main window driven as a user drives it (the journeys' harness),\n"
    "  on netgen networks throttled once by trelk; run it under xvfb-run.\n"
    "  Each round is a child started from a program folder of the bench's own: login\n"
    "  to the scheme drawn, three wheel notches and F3, a regime run from \"Расчет\",\n"
    "  the command states, closing an element window, UT_OUT from \"Отчеты\", back\n"
    "  to the scheme, pelta's peak memory. Each figure is the median of the rounds,\n"
    "  the sizes side by side; the aims are judged at the largest size.\n"
    "  --sizes \"N ...\"  consumers of the networks (default \"10000 100000\")\n"
    "  --rounds N       rounds a size (default 3; 1 at sizes above 10^5)\n"
    "  --work DIR       folder of the networks, kept (and reused) there; default a\n"
    "                   temporary folder removed at the end\n"
    "  --pictures DIR   the screen after login, after the run and with UT_OUT open, as PNG files\n";

} // namespace

int main(int argc, char** argv) {
    if (std::getenv(kRoundOut))
        return runRound();

    const BenchArguments arguments(argc, argv, kUsage, {"--sizes", "--rounds", "--work", "--pictures"}, {},
                                   BenchArguments::Sizes::None);
    std::vector<int> sizes;
    {
        std::istringstream list(arguments.text("--sizes", "10000 100000"));
        for (std::string word; list >> word;) {
            char* end = nullptr;
            const long n = std::strtol(word.c_str(), &end, 10);
            if (*end != '\0' || n < 10 || n > 1000000)
                arguments.refuse("--sizes takes numbers of consumers, not \"" + word + "\"");
            sizes.push_back(static_cast<int>(n));
        }
        if (sizes.empty())
            arguments.refuse("--sizes names no size");
    }
    const int rounds = arguments.integer("--rounds", 3);
    if (rounds < 1)
        arguments.refuse("--rounds takes a number from 1");
    const std::string pictures = arguments.text("--pictures", "");

    std::unique_ptr<TemporaryFolder> temporary;
    stdfs::path work = arguments.text("--work", "");
    if (work.empty()) {
        temporary = std::make_unique<TemporaryFolder>("gui_bench");
        if (temporary->path().empty()) {
            std::printf("gui_bench: no temporary folder: %s\n", std::strerror(errno));
            return 1;
        }
        work = temporary->path();
    }
    stdfs::create_directories(work);
    if (!pictures.empty())
        stdfs::create_directories(pictures);
    work = stdfs::absolute(work);

    // The program folder of the rounds, fresh each run.
    const stdfs::path program = work / "program";
    const stdfs::path self = stdfs::read_symlink("/proc/self/exe");
    try {
        stdfs::remove_all(program);
        testing::makeProgramFolder(PELTA_PROGRAM_DIR, program, journey::programEntryOf);
        testing::hardLinkOrCopy(self, program / self.filename());
    } catch (const std::exception& e) {
        std::printf("gui_bench: the program folder cannot be made: %s\n", e.what());
        return 1;
    }

    std::printf(
        "pelta's main window driven as a user drives it (QT_QPA_PLATFORM=%s), median of %d round(s)\n",
        std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "(default)", rounds);
    std::fflush(stdout);
    std::vector<Figures> medians;
    std::vector<bool> measured;
    for (const int consumers : sizes) {
        const stdfs::path network = work / ("net_" + std::to_string(consumers) + ".mdb");
        if (!prepareNetwork(PELTA_PROGRAM_DIR, program, consumers, network)) {
            medians.emplace_back();
            measured.push_back(false);
            continue;
        }
        const int roundsHere = consumers > 100000 ? 1 : rounds;
        std::map<std::string, std::vector<double>> seen;
        int done = 0;
        for (int round = 1; round <= roundsHere; ++round) {
            const std::string tag = std::to_string(consumers) + "_" + std::to_string(round);
            const stdfs::path scheme = work / ("round_" + tag + ".mdb");
            const stdfs::path home = work / ("home_" + tag);
            const stdfs::path out = work / ("round_" + tag + ".txt");
            const std::string log = (work / ("round_" + tag + ".log")).string();
            stdfs::remove_all(home);
            stdfs::remove(out);
            stdfs::remove(log);
            flushToDisk(network.string());
            stdfs::copy_file(network, scheme, stdfs::copy_options::overwrite_existing);
            flushToDisk(scheme.string());
            for (const char* sub : {".config", ".local/share", ".cache"})
                stdfs::create_directories(home / sub);
            std::vector<std::pair<std::string, std::string>> environment = {
                {kRoundOut, out.string()},
                {kRoundSize, std::to_string(consumers)},
                {"PELTA_JOURNEY_SCHEME", scheme.string()},
                {"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local/share").string()},
                {"XDG_CACHE_HOME", (home / ".cache").string()},
                {"TEST_TMPDIR", work.string()},
            };
            if (!pictures.empty() && round == 1)
                environment.emplace_back(kRoundPictures, stdfs::absolute(pictures).string());
            const int code = runProgram((program / self.filename()).string(), {}, log, environment);
            std::ifstream in(out);
            std::string key;
            double value = 0;
            bool any = false;
            while (in >> key >> value) {
                seen[key].push_back(value);
                any = true;
            }
            if (code != 0 || !any) {
                std::printf("%d round %d failed (exit %d), %s:\n%s", consumers, round, code, log.c_str(),
                            tailOf(log, 12).c_str());
                std::fflush(stdout);
                continue;
            }
            ++done;
            // The round's files, the program's lock and protocol beside the scheme among them;
            // the log stays when it holds traces.
            for (const std::string tail : {"", ".lck", "-wal", "-shm", "-journal"})
                stdfs::remove(scheme.string() + tail);
            for (const stdfs::path& file : {out, work / ("round_" + tag + ".pro")})
                stdfs::remove(file);
            if (!std::getenv("GUI_BENCH_TRACE"))
                stdfs::remove(log);
            stdfs::remove_all(home);
        }
        Figures m;
        for (const auto& [k, values] : seen)
            m[k] = median(values);
        medians.push_back(m);
        measured.push_back(done > 0);
    }

    // The figures, the sizes side by side.
    std::printf("\n%-50s", "step");
    for (const int consumers : sizes)
        std::printf(" %12d", consumers);
    std::printf("\n");
    for (const Row& row : kRows) {
        std::printf("%s", padded(row.label, 50).c_str());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto it = medians[i].find(row.key);
            std::printf(" %12s", shown(row, it == medians[i].end() ? -1 : it->second, measured[i]).c_str());
        }
        std::printf("\n");
    }

    // The aims, at the largest size.
    const std::size_t top =
        static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    if (!measured[top]) {
        std::printf("\nno round at %d consumers ended: the aims are not judged\n", sizes[top]);
        return 1;
    }
    const Figures& t = medians[top];
    const auto value = [&](const char* key) {
        const auto it = t.find(key);
        return it == t.end() ? -1.0 : it->second;
    };
    std::printf("\naims at %d consumers:\n", sizes[top]);
    const auto aim = [](const char* what, const std::string& figure, bool met) {
        std::printf("  %s %s %s\n", padded(what, 66).c_str(), padded(figure, 22).c_str(),
                    met ? "met" : "missed");
    };
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s", value("login_scheme"));
    aim("scheme drawn within 3 s of login", text,
        value("login_scheme") >= 0 && value("login_scheme") <= kAimLoginSeconds);
    std::snprintf(text, sizeof text, "main %.3f s, progress %s", value("login_main"),
                  value("login_progress") < 0
                      ? "none"
                      : (std::to_string(value("login_progress")).substr(0, 5) + " s").c_str());
    aim("main window and a progress indication shown at once (within 0.5 s)", text,
        value("login_main") >= 0 && value("login_main") <= 0.5 && value("login_progress") >= 0 &&
            value("login_progress") <= 0.5);
    std::snprintf(text, sizeof text, "%.3f s", value("run_results"));
    aim("results on the scheme within 1 s of trelk's end", text,
        value("run_results") >= 0 && value("run_results") <= kAimResultsSeconds);
    std::snprintf(text, sizeof text, "%.3f s", value("run_protocol"));
    aim("\"Расчет закончен\" shown within 1 s of trelk's end", text,
        value("run_protocol") >= 0 && value("run_protocol") <= kAimResultsSeconds);
    std::snprintf(text, sizeof text, "%.2f ms", value("states") * 1000.0);
    aim("command-state update within 10 ms", text,
        value("states") >= 0 && value("states") <= kAimStatesSeconds);
    std::snprintf(text, sizeof text, "%.0f + %.0f builds", value("zoom_index"), value("f3_index"));
    aim("zoom and F3 without rebuilding the drawing index", text,
        value("zoom_index") == 0 && value("f3_index") == 0);
    std::snprintf(text, sizeof text, "%.3f s", value("table_open"));
    aim("UT_OUT opened within 0.3 s", text,
        value("table_open") >= 0 && value("table_open") <= kAimTableSeconds);
    std::snprintf(text, sizeof text, "commit %s, bytes %s", value("table_version_changed") > 0 ? "yes" : "no",
                  value("table_bytes_changed") > 0 ? "changed" : "same");
    aim("opening UT_OUT writes nothing", text,
        value("table_version_changed") == 0 && value("table_bytes_changed") == 0);
    std::snprintf(text, sizeof text, "%.0f MB", value("peak_mb"));
    aim("pelta's peak within 400 MB", text, value("peak_mb") > 0 && value("peak_mb") <= kAimPeakMegabytes);
    return 0;
}
