// lorwick: the desktop host. See host/README.md for the flags and the script language.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/HostSession.h"
#include "host/Options.h"
#include "host/Script.h"

using namespace lwhost;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    OptionsResult parsed = parseOptions(args);
    if (parsed.error) {
        // Exit status 2 marks bad options or an unusable script; the usage text goes to stderr
        // here but to stdout when help was asked for.
        std::fprintf(stderr, "lorwick: %s\n%s", parsed.error->c_str(), usageText().c_str());
        return 2;
    }
    const HostOptions& o = parsed.options;
    if (o.help) {
        std::printf("%s", usageText().c_str());
        return 0;
    }

    // A script file is read and checked in full before anything starts.
    std::vector<Step> steps;
    // With no script, or with "-", steps stays empty and is handed to run() like that; "-" is
    // never opened as a file.
    if (o.script && *o.script != "-") {
        std::ifstream in(*o.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "lorwick: cannot read the script %s\n", o.script->c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        ScriptParseResult script = parseScript(text.str());
        if (script.error) {
            std::fprintf(stderr, "lorwick: %s\n", script.error->describe().c_str());
            return 2;
        }
        steps = std::move(script.steps);
    }

    HostSession session(o);
    // A non-zero status from start() becomes the exit code, and run() is then not called.
    if (int status = session.start()) return status;
    return session.run(steps);
}
