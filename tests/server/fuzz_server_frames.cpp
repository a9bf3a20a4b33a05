// Feeds arbitrary bytes through the frame intake and the account protocol, the way one
// connection's stream reaches the server.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/AccountService.h"
#include "server/FrameIntake.h"
#include "server/Store.h"

namespace {

struct World {
    World() {
        store = std::make_unique<lwsrv::Store>(":memory:", false);
        service = std::make_unique<lwsrv::AccountService>(
            *store, config, [] { return std::int64_t(20000) * lwsrv::kDaySeconds; });
    }
    lwsrv::Config config;
    std::unique_ptr<lwsrv::Store> store;
    std::unique_ptr<lwsrv::AccountService> service;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    lwsrv::FrameIntake intake;
    lwsrv::Session session;
    // The first byte splits the stream into two pushes, as two reads would.
    std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const std::uint8_t* pieces[2] = {data, data + cut};
    std::size_t lengths[2] = {cut, size - cut};
    world.store->begin();
    for (int p = 0; p < 2; ++p) {
        if (!intake.push(pieces[p], lengths[p])) break;
        while (auto frame = intake.pop()) {
            lwsrv::Outcome o = world.service->handle(session, frame->id, frame->body);
            if (o.known && !o.drop && o.reply.size() < lwsrv::kFrameHeader) __builtin_trap();
            if (o.drop) break;
        }
    }
    // Nothing a client sends is kept between runs.
    world.store->rollback();
    return 0;
}
