// The host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lwhost {

enum class PurchaseOutcome { Success, Fail, Cancel };

struct HostOptions {
    bool headless = false;
    std::string dataDir;  ///< empty: the per-user default (see defaultDataDir)
    std::string resDir;   ///< --res: the assets folder (empty: found, see findResDir)
    int width = 0;        ///< 0: the default size of the mode
    int height = 0;
    std::optional<std::string> script;  ///< a file, or "-" for standard input
    bool noServer = false;
    std::string connectHost;  ///< set by --connect
    int connectPort = 0;
    std::optional<int> serverPort;  ///< --server-port: the bundled server's port (0: any free one)
    PurchaseOutcome purchase = PurchaseOutcome::Success;
    std::optional<double> clockStart;  ///< --clock: time of day at the first headless frame
    bool realtime = false;             ///< headless frames paced at the frame interval
    std::optional<uint32_t> seed;      ///< --seed: the engine's random seed (else from the system)
    bool demo = false;                 ///< run the host's demo scene even when the game is linked
    bool help = false;

    int frameWidth() const { return width > 0 ? width : (headless ? 870 : 435); }
    int frameHeight() const { return height > 0 ? height : (headless ? 1430 : 715); }
};

struct OptionsResult {
    HostOptions options;
    std::optional<std::string> error;  ///< a message for stderr; the host exits with status 2
};

OptionsResult parseOptions(const std::vector<std::string>& args);

/// Parses "ADDRESS:PORT"; the port must be 1..65535 and the address non-empty.
bool parseAddressPort(const std::string& text, std::string& host, int& port);

/// $XDG_DATA_HOME/lorwick, else $HOME/.local/share/lorwick (empty when neither is set).
std::string defaultDataDir();

/// True when `dir` holds the game's tables (a config/csv folder).
bool looksLikeResDir(const std::string& dir);

/// The game's assets folder, absolute: `given` (relative to `workDir`) when set, which must
/// hold the tables (else ""); otherwise the first folder that does of: res/ beside the
/// executable, ../res, ../share/lorwick/res, ../../res (a build folder in the source tree),
/// `sourceResDir` (the tree the host was built from), `workDir`/res. "" when none does.
std::string findResDir(const std::string& given, const std::string& exePath,
                       const std::string& sourceResDir, const std::string& workDir);

/// The usage text printed by --help.
std::string usageText();

}  // namespace lwhost
