#include "platform/IcuLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_icuPathMutex;
std::string g_icuOverride;

std::string findIcuLibrary() {
#if defined(__ANDROID__)
    return "/system/lib/libicuuc.so";
#else
    // The dynamic loader knows the installed versions by their sonames; try the plausible major
    // versions newest first and keep the first one that opens.
    char name[32];
    for (int version = 120; version >= 40; --version) {
        std::snprintf(name, sizeof name, "libicuuc.so.%d", version);
        if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
            dlclose(handle);
            return name;
        }
    }
    return std::string();
#endif
}

}  // namespace

std::string getIcuLibraryPath() {
    static const std::string detected = findIcuLibrary();
    std::lock_guard<std::mutex> lock(g_icuPathMutex);
    return g_icuOverride.empty() ? detected : g_icuOverride;
}

void setIcuLibraryPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_icuPathMutex);
    g_icuOverride = path;
}
