/*
 * Turns the command-line arguments into HostOptions and finds the folders the host works with.
 * parseOptions walks the arguments once and stops at the first bad one, leaving a message in the
 * result; the small parsers above it check a whole string and write their outputs only on success.
 * findResDir tries places in order, with looksLikeResDir as the test. Nothing is printed or
 * created here: failures come back as false, an empty string or an error text.
 */
#include "host/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lwhost {
namespace {

bool parseInt(const std::string& s, long lo, long hi, long& out) {
    // strtol would accept leading spaces and a sign, so the first character must be a digit: "+5",
    // "-1" and " 7" all fail.
    if (s.empty() || !(s[0] >= '0' && s[0] <= '9')) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    long a = 0, b = 0;
    // Both halves are parsed before either output is written, so "435x0" leaves w and h as they
    // were. A second x, as in "1x2x3", fails as trailing text of the height.
    if (!parseInt(s.substr(0, x), 1, 16384, a) || !parseInt(s.substr(x + 1), 1, 16384, b))
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

bool parseAddressPort(const std::string& text, std::string& host, int& port) {
    // The last colon splits the text, so "::1:80" gives host "::1" and port 80. The host must not
    // be empty but is not checked further.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    long p = 0;
    if (!parseInt(text.substr(colon + 1), 1, 65535, p)) return false;
    host = text.substr(0, colon);
    port = static_cast<int>(p);
    return true;
}

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset. With neither usable the result is empty,
    // and HostSession asks for --data.
    if (xdg && *xdg) return std::string(xdg) + "/lorwick";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/lorwick";
    return {};
}

// Kept by hand beside the chain of comparisons in parseOptions, so a new option needs an entry in
// both.
std::string usageText() {
    return "usage: lorwick [options]\n"
           "  --headless               run without a window or audio device\n"
           "  --script FILE|-          run the steps of a script (- reads standard input)\n"
           "  --data DIR               the writable folder (default ~/.local/share/lorwick)\n"
           "  --size WxH               window or frame size in pixels\n"
           "  --no-server              do not start the bundled account server\n"
           "  --connect ADDRESS:PORT   use that account server\n"
           "  --server-port N          the bundled server's port (0: any free port)\n"
           "  --purchase success|fail|cancel   outcome of simulated store purchases\n"
           "  --clock SECONDS          headless time of day at start (seconds since 1970),\n"
           "                           also the bundled server's\n"
           "  --realtime               headless frames at the game's pace, not as fast as "
           "possible\n"
           "  --res DIR                the game's assets folder (default: found next to the\n"
           "                           executable, else the source tree's res/)\n"
           "  --seed N                 the engine's random seed (0..4294967295), so that runs\n"
           "                           repeat; default: a new one from the system each run\n"
           "  --demo                   run the host's demo scene instead of the game\n"
           "  --help                   this text\n";
}

// A repeated option overwrites the earlier value. --help only sets a flag and parsing goes on, so
// a bad argument after it is still an error.
OptionsResult parseOptions(const std::vector<std::string>& args) {
    OptionsResult r;
    HostOptions& o = r.options;
    // Returns a copy of the result with the options read so far still filled in, so the caller has
    // to look at error before using them.
    auto fail = [&](std::string msg) {
        r.error = std::move(msg);
        return r;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // It is taken whatever it starts with, which lets "--script -" work.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--no-server") {
            o.noServer = true;
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--data") {
            if (!value(v) || v.empty()) return fail("--data needs a folder");
            o.dataDir = v;
        } else if (a == "--res") {
            if (!value(v) || v.empty()) return fail("--res needs a folder");
            o.resDir = v;
        } else if (a == "--script") {
            if (!value(v) || v.empty()) return fail("--script needs a file name or -");
            o.script = v;
        } else if (a == "--size") {
            if (!value(v) || !parseSize(v, o.width, o.height))
                return fail("--size needs WIDTHxHEIGHT in pixels, e.g. 435x715");
        } else if (a == "--connect") {
            if (!value(v) || !parseAddressPort(v, o.connectHost, o.connectPort))
                return fail("--connect needs ADDRESS:PORT, e.g. 127.0.0.1:47230");
        } else if (a == "--server-port") {
            long port = 0;
            // Unlike --connect, this accepts 0, which asks for any free port.
            if (!value(v) || !parseInt(v, 0, 65535, port))
                return fail("--server-port needs a port number 0..65535");
            o.serverPort = static_cast<int>(port);
        } else if (a == "--seed") {
            long seed = 0;
            if (!value(v) || !parseInt(v, 0, 4294967295L, seed))
                return fail("--seed needs a number 0..4294967295");
            o.seed = static_cast<uint32_t>(seed);
        } else if (a == "--purchase") {
            if (!value(v)) return fail("--purchase needs success, fail or cancel");
            if (v == "success")
                o.purchase = PurchaseOutcome::Success;
            else if (v == "fail")
                o.purchase = PurchaseOutcome::Fail;
            else if (v == "cancel")
                o.purchase = PurchaseOutcome::Cancel;
            else
                return fail("--purchase needs success, fail or cancel, not '" + v + "'");
        } else if (a == "--clock") {
            if (!value(v)) return fail("--clock needs seconds since 1970");
            char* end = nullptr;
            double t = std::strtod(v.c_str(), &end);
            // strtod allows fractions and exponents, so "1e9" is accepted. It also parses "inf"
            // and "nan" to the end, hence the isfinite test. An empty string needs its own test
            // because end then already points at the terminator.
            if (v.empty() || *end != '\0' || !std::isfinite(t) || t < 0)
                return fail("--clock needs seconds since 1970, not '" + v + "'");
            o.clockStart = t;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }
    return r;
}

bool looksLikeResDir(const std::string& dir) {
    std::error_code ec;
    // An empty name is refused first, because the path would become the relative "config/csv" and
    // be looked up in the current folder. The error_code form gives false instead of throwing on a
    // file system error.
    return !dir.empty() &&
           std::filesystem::is_directory(std::filesystem::path(dir) / "config" / "csv", ec);
}

std::string findResDir(const std::string& given, const std::string& exePath,
                       const std::string& sourceResDir, const std::string& workDir) {
    namespace fs = std::filesystem;
    // Makes the path absolute and folds ".." by text alone, without following symbolic links:
    // /opt/game/bin/../res becomes /opt/game/res. If the absolute path cannot be had, p itself is
    // folded.
    auto normal = [](const fs::path& p) {
        std::error_code ec;
        fs::path abs = fs::absolute(p, ec);
        return (ec ? p : abs).lexically_normal().string();
    };
    // A folder the user named is final: if it does not pass the test the result is empty, and no
    // other place is tried, so a mistyped --res is reported rather than hidden.
    if (!given.empty()) {
        fs::path p(given);
        if (p.is_relative() && !workDir.empty()) p = fs::path(workDir) / p;
        return looksLikeResDir(p.string()) ? normal(p) : std::string();
    }
    std::vector<fs::path> candidates;
    if (!exePath.empty()) {
        fs::path dir = fs::path(exePath).parent_path();
        // An installed layout (bin/lorwick beside res/ or share/lorwick/res), then a build
        // folder inside the source tree (<tree>/<build>/host/lorwick).
        candidates.push_back(dir / "res");
        candidates.push_back(dir / ".." / "res");
        candidates.push_back(dir / ".." / "share" / "lorwick" / "res");
        candidates.push_back(dir / ".." / ".." / "res");
    }
    // The source tree's folder comes after the places near the executable, so an installed copy
    // uses its own assets. The working folder comes last.
    if (!sourceResDir.empty()) candidates.emplace_back(sourceResDir);
    if (!workDir.empty()) candidates.push_back(fs::path(workDir) / "res");
    // The first match wins, so the order of the pushes above is the order of preference.
    for (const fs::path& c : candidates)
        if (looksLikeResDir(c.string())) return normal(c);
    return {};
}

}  // namespace lwhost
