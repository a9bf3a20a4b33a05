#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/Config.h"
#include "server/Store.h"

namespace lwsrv {

// Message ids of the account protocol.
enum MsgId : std::uint16_t {
    kGetRegister = 1,
    kRetRegister = 2,
    kRegister = 3,
    kRegisterRet = 4,
    kChangeAttr = 6,
    kChangeRet = 7,
    kPlayerKickoff = 8,
    kLogin = 257,
    kLoginRet = 258,
    kSelectRole = 259,
    kSelectRoleRet = 260,
    kCreateRole = 261,
    kCreateRoleRet = 262,
};

// Coins of the sign-in days 1 to 7 of a streak.
constexpr int kSignRewards[7] = {15, 25, 35, 40, 50, 70, 100};

// Seconds per calendar day; days are counted in UTC.
constexpr std::int64_t kDaySeconds = 86400;
std::int64_t dayOf(std::int64_t unixSeconds);

// Where the sign-in calendar of an account stands on a given day.
struct SignView {
    int registernum = 0;       // days of the current streak signed before today (today's slot)
    bool signedToday = false;  // then registernum counts today as well
};
SignView signView(const Account& account, std::int64_t today);

// What one connection has proven so far.
struct Session {
    std::int64_t accountId = 0;  // 0: not logged in
    std::int64_t roleId = 0;     // 0: no role selected or created
};

struct Outcome {
    bool known = false;     // the id is one the server answers; `reply` holds the frame
    std::string reply;      // the whole reply frame
    bool drop = false;      // the body did not decode: drop the connection
    bool loggedIn = false;  // the session has just logged in: kick older connections
    std::string refusal;    // why the request was refused (for the log), empty if it was not
};

// The account protocol: turns one request of a session into its reply, reading and writing the
// store. Changes are made inside the store's current batch; the caller sends the reply only
// after committing it.
class AccountService {
public:
    using Clock = std::function<std::int64_t()>;  // unix seconds

    AccountService(Store& store, const Config& config, Clock clock);

    Outcome handle(Session& session, std::uint16_t id, std::string_view body);
    std::string kickFrame(std::int64_t accountId);
    // The reply that refuses a request of `id` because the store failed (login: result 3;
    // the others: result 1); empty for an id the server does not answer.
    static std::string failureReply(std::uint16_t id);

    // A short label for logs that does not reveal the account id.
    static std::string label(const Session& session);

private:
    Outcome login(Session& session, std::string_view body);
    Outcome role(Session& session, std::uint16_t id, std::string_view body);
    Outcome accountData(Session& session, std::string_view body);
    Outcome signIn(Session& session, std::string_view body);
    Outcome changeAttr(Session& session, std::string_view body);
    bool eventRunning() const;

    Store& store_;
    const Config& config_;
    Clock clock_;
};

// 128 random bits from the kernel as 32 hex digits. Throws std::runtime_error on failure.
std::string randomAccountId();

}  // namespace lwsrv
