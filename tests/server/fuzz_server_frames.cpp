// Feeds arbitrary bytes through the frame intake and the account protocol, the way one
// connection's stream reaches the server.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/AccountService.h"
#include "server/FrameIntake.h"
#include "server/Sha256.h"
#include "server/Store.h"

namespace {

// The store keeps its accounts in a file with a write-ahead log beside it, as the server does:
// a fresh folder under the system's temporary folder, removed at exit.
std::string freshDatabase() {
    static std::string folder;
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return "fuzz.db";
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder + "/accounts.db";
}

struct World {
    World() {
        store = std::make_unique<lwsrv::Store>(freshDatabase(), false);
        service = std::make_unique<lwsrv::AccountService>(
            *store, config, [] { return std::int64_t(20000) * lwsrv::kDaySeconds; });
        // One account that has a role and coins, so that inputs reach the account requests
        // without first having to find the login road.
        account = store->createAccount(lwsrv::sha256("fuzz"), 100, 0);
        role = store->createRole(account, 0);
    }
    lwsrv::Config config;
    std::unique_ptr<lwsrv::Store> store;
    std::unique_ptr<lwsrv::AccountService> service;
    std::int64_t account = 0;
    std::int64_t role = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size < 2) return 0;
    lwsrv::FrameIntake intake;
    lwsrv::Session session;
    // Byte 0: whether the connection has already logged in and chosen its role.
    // Byte 1: where the stream splits into two reads.
    if (data[0] & 1) session = lwsrv::Session{world.account, world.role};
    const std::uint8_t* stream = data + 2;
    std::size_t length = size - 2;
    std::size_t cut = data[1] % (length + 1);
    const std::uint8_t* pieces[2] = {stream, stream + cut};
    std::size_t lengths[2] = {cut, length - cut};
    world.store->begin();
    for (int p = 0; p < 2; ++p) {
        if (!intake.push(pieces[p], lengths[p])) break;
        while (auto frame = intake.pop()) {
            lwsrv::Outcome o = world.service->handle(session, frame->id, frame->body);
            if (o.drop) break;
            if (!o.known) continue;
            // Every answered request gets one whole frame of the next id.
            lwsrv::FrameIntake check;
            check.push(o.reply.data(), o.reply.size());
            auto reply = check.pop();
            if (!reply || reply->id != frame->id + 1 || check.pending() != 0) __builtin_trap();
            if (auto a = world.store->load(world.account); !a || a->money < 0 || a->score < 0) {
                __builtin_trap();
            }
        }
    }
    // Nothing a client sends is kept between runs.
    world.store->rollback();
    return 0;
}
