/*
 * Answers the account protocol: handle() picks out the six request ids, runs the matching handler
 * inside a store step where one is needed, and returns an Outcome holding the reply frame. The
 * handlers depend on the session's progress: login() sets accountId, role() needs it and sets
 * roleId, and account data, sign-in and coin changes need roleId. Each handler decodes its body
 * first, then checks the session, then works on the account in the store. Refusals are ordinary
 * replies with a reason for the log, while a store exception becomes a failure reply.
 */
#include "server/AccountService.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "addressbook.pb.h"
#include "server/FrameIntake.h"
#include "server/Sha256.h"

namespace lwsrv {
namespace {

std::string frameOf(std::uint16_t id, const google::protobuf::MessageLite& message) {
    return makeFrame(id, message.SerializeAsString());
}

// Totals are handled as 64-bit values here and sent in 32 bits, so a value outside the range goes
// out as the nearest limit: 3000000000 becomes 2147483647 instead of wrapping.
std::int32_t clamp32(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

bool fitsTotal(std::int64_t v) {
    return v >= 0 && v <= INT32_MAX;
}

template <typename M>
bool decode(M& message, std::string_view body) {
    // Missing fields read as 0 or ""; bytes that are not protobuf fail.
    return message.ParsePartialFromArray(body.data(), static_cast<int>(body.size()));
}

// drop stays false: a refused request still gets its frame, and the refusal text is for the log.
Outcome refused(std::string frame, std::string why) {
    Outcome o;
    o.known = true;
    o.reply = std::move(frame);
    o.refusal = std::move(why);
    return o;
}

Outcome replied(std::string frame) {
    Outcome o;
    o.known = true;
    o.reply = std::move(frame);
    return o;
}

Outcome undecodable() {
    Outcome o;
    o.known = true;
    o.drop = true;
    o.refusal = "body does not decode";
    return o;
}

// A null account gives zeros throughout, popup included; with an account, popup is 1 until today's
// sign-in is done.
tutorial::GC_RET_REGISTER dataReply(int result, const Account* a, std::int64_t today) {
    tutorial::GC_RET_REGISTER r;
    r.set_result(result);
    SignView v = a ? signView(*a, today) : SignView{};
    r.set_popup(a && !v.signedToday ? 1 : 0);
    r.set_registernum(v.registernum);
    r.set_level(a ? clamp32(a->level) : 0);
    r.set_score(a ? clamp32(a->score) : 0);
    r.set_money(a ? clamp32(a->money) : 0);
    r.set_serverversion(a ? clamp32(a->version) : 0);
    return r;
}

tutorial::GC_REGISTER_RET signReply(int result, const Account* a, int registernum) {
    tutorial::GC_REGISTER_RET r;
    r.set_result(result);
    r.set_money(a ? clamp32(a->money) : 0);
    r.set_registernum(registernum);
    r.set_serverversion(a ? clamp32(a->version) : 0);
    return r;
}

tutorial::GC_CHANGE_RET changeReply(int result, const Account* a) {
    tutorial::GC_CHANGE_RET r;
    r.set_result(result);
    r.set_serverversion(a ? clamp32(a->version) : 0);
    r.set_money(a ? clamp32(a->money) : 0);
    r.set_level(a ? clamp32(a->level) : 0);
    r.set_score(a ? clamp32(a->score) : 0);
    return r;
}

template <typename R>
R roleReply(int result, std::int64_t roleId, const std::string& text, int scene) {
    R r;
    r.set_result(result);
    r.set_playerguid(static_cast<std::uint64_t>(roleId));
    r.set_activetext(text);
    r.set_gotoscene(scene);
    return r;
}

// The reply that refuses a request of `id` without telling anything about the account.
std::string failureFrame(std::uint16_t id) {
    switch (id) {
        case kSelectRole:
            return frameOf(kSelectRoleRet,
                           roleReply<tutorial::GC_SELECTROLE_RET>(1, 0, std::string(), 1));
        case kCreateRole:
            return frameOf(kCreateRoleRet,
                           roleReply<tutorial::GC_CREATEROLE_RET>(1, 0, std::string(), 1));
        case kGetRegister:
            return frameOf(kRetRegister, dataReply(1, nullptr, 0));
        case kRegister:
            return frameOf(kRegisterRet, signReply(1, nullptr, 0));
        case kChangeAttr:
            return frameOf(kChangeRet, changeReply(1, nullptr));
        default:
            return std::string();
    }
}

}  // namespace

std::int64_t dayOf(std::int64_t unixSeconds) {
    std::int64_t d = unixSeconds / kDaySeconds;
    // Division rounds towards zero, so a time before 1970 needs one day less: -1 / 86400 is 0 with
    // remainder -1, which gives day -1, while 86399 gives day 0.
    if (unixSeconds % kDaySeconds < 0) --d;
    return d;
}

SignView signView(const Account& a, std::int64_t today) {
    SignView v;
    if (a.hasSigned && a.lastSignDay >= today) {
        // Signed today (or the clock went back): nothing more until a later day.
        v.signedToday = true;
        v.registernum = static_cast<int>(a.streak);
    } else if (a.hasSigned && a.lastSignDay == today - 1 && a.streak < 7) {
        // Signed yesterday with the week unfinished: a streak of 3 gives 3, the index of the
        // fourth day's reward. With a streak of 7 the test above fails and the count restarts at
        // 0.
        v.registernum = static_cast<int>(a.streak);
    } else {
        // Never signed, a day was missed, or a full week is behind: the streak starts again.
        v.registernum = 0;
    }
    return v;
}

std::string randomAccountId() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom() may be interrupted by a signal or hand back fewer bytes than asked for, so
        // the loop continues from got until all 16 are filled.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
    return toHex(bytes, sizeof bytes);
}

// The store and config are kept as references, so both must outlive the service; config values are
// read afresh for each request.
AccountService::AccountService(Store& store, const Config& config, Clock clock)
    : store_(store), config_(config), clock_(std::move(clock)) {}

std::string AccountService::label(const Session& s) {
    if (s.accountId == 0) return "no account";
    return "account #" + std::to_string(s.accountId);
}

bool AccountService::eventRunning() const {
    std::int64_t now = clock_();
    // The end second is excluded: a window of 100 to 200 runs for 100 through 199. An empty event
    // text switches the event off whatever the times are.
    return !config_.eventText.empty() && config_.eventStart <= now && now < config_.eventEnd;
}

Outcome AccountService::handle(Session& session, std::uint16_t id, std::string_view body) {
    switch (id) {
        case kLogin:
        case kSelectRole:
        case kCreateRole:
        case kGetRegister:
        case kRegister:
        case kChangeAttr:
            break;
        default:
            return Outcome{};  // not ours to answer
    }
    // A coin change writes with at most one statement, which changes its row whole or not at
    // all, as its last step, and account data only reads: neither can fail halfway, so they
    // need no savepoint.
    const bool step = id != kChangeAttr && id != kGetRegister;
    try {
        if (step) store_.stepBegin();
        Outcome o;
        switch (id) {
            case kLogin:
                o = login(session, body);
                break;
            case kSelectRole:
            case kCreateRole:
                o = role(session, id, body);
                break;
            case kGetRegister:
                o = accountData(session, body);
                break;
            case kRegister:
                o = signIn(session, body);
                break;
            default:
                o = changeAttr(session, body);
                break;
        }
        if (step) store_.stepEnd();
        return o;
    } catch (const std::exception& e) {
        // Takes back what the handler wrote, so that the failure reply matches the store; a new
        // account, for one, is not left behind.
        if (step) store_.stepUndo();
        return refused(failureReply(id), std::string("store failure: ") + e.what());
    }
}

std::string AccountService::failureReply(std::uint16_t id) {
    if (id != kLogin) return failureFrame(id);
    tutorial::GC_LOGIN_RET r;
    r.set_result(tutorial::GC_LOGIN_RET::READROLELISTFAIL);
    r.set_validateresult(0);
    r.set_userid("");
    r.set_aborder(0);
    r.set_accesstoken("");
    r.set_rapidvalidatecode(0);
    r.set_facebookidone("");
    r.set_facebookidtwo("");
    r.set_facebooklidthree("");
    r.set_admobidone("");
    r.set_admobidtwo("");
    r.set_admobidthree("");
    r.set_appversion("");
    r.set_ratenum(0);
    r.set_activestart(0);
    r.set_activeend(0);
    return frameOf(kLoginRet, r);
}

Outcome AccountService::login(Session& session, std::string_view body) {
    tutorial::CG_LOGIN req;
    if (!decode(req, body)) return undecodable();

    tutorial::GC_LOGIN_RET r;
    r.set_result(tutorial::GC_LOGIN_RET::SUCCESS);
    r.set_validateresult(config_.hintPrice);
    r.set_userid("");
    r.set_aborder(config_.adOrder);
    r.set_accesstoken("");
    r.set_rapidvalidatecode(0);
    r.set_facebookidone(config_.facebookInterstitialId);
    r.set_facebookidtwo(config_.facebookIdTwo);
    r.set_facebooklidthree(config_.privacyUrl);
    r.set_admobidone(config_.admobBannerId);
    r.set_admobidtwo(config_.admobInterstitialId);
    r.set_admobidthree(config_.rateUrl);
    r.set_appversion(config_.appVersion);
    r.set_ratenum(config_.rateNum);
    // The game counts the event down as activeend - activestart - (time since this reply), so
    // the start it is sent is the server's clock now: the countdown then shows the time left.
    r.set_activestart(clamp32(clock_()));
    r.set_activeend(config_.eventEnd);

    // Tested after the settings are filled in, so this refusal still carries them, but with an
    // empty userid. The session keeps its first account.
    if (session.accountId != 0) {
        r.set_result(tutorial::GC_LOGIN_RET::ALREADYLOGIN);
        return refused(frameOf(kLoginRet, r), "second login on one connection");
    }

    std::string accountText = req.account();
    std::int64_t accountId = 0;
    // The text "0" asks for a new account; other text is looked up by its hash. The store is given
    // only the SHA-256 of the id, so the client learns the plain id of a new account from the
    // reply and must send it to log in to that account again.
    if (accountText == "0") {
        accountText = randomAccountId();
        accountId = store_.createAccount(sha256(accountText), config_.startCoins, clock_());
    } else {
        auto found = store_.findAccount(sha256(accountText));
        if (!found) {
            r.set_result(tutorial::GC_LOGIN_RET::ACCOUNTVERIFYFAIL);
            // The log gets at most the first four characters of the id, since the whole text is
            // what opens an account.
            return refused(frameOf(kLoginRet, r),
                           "unknown account " + accountText.substr(0, 4) + "...");
        }
        accountId = *found;
    }
    auto account = store_.load(accountId);
    if (!account) throw StoreError("account vanished");

    session.accountId = accountId;
    session.roleId = 0;
    r.set_userid(accountText);
    // This field carries the account's role id, 0 while it has none. The cast loses nothing for
    // ids that came through role(), which takes only 1 to 2147483647.
    r.set_rapidvalidatecode(static_cast<std::int32_t>(account->roleId));
    Outcome o = replied(frameOf(kLoginRet, r));
    o.loggedIn = true;
    return o;
}

Outcome AccountService::role(Session& session, std::uint16_t id, std::string_view body) {
    std::int64_t requested = 0;
    if (id == kSelectRole) {
        tutorial::CG_SELECTROLE req;
        if (!decode(req, body)) return undecodable();
        requested = static_cast<std::int64_t>(req.roleguid());
    } else {
        // The create request is decoded only to reject a malformed body; none of its fields are
        // used.
        tutorial::CG_CREATEROLE req;
        if (!decode(req, body)) return undecodable();
    }
    if (session.accountId == 0) return refused(failureFrame(id), "role request before login");
    auto account = store_.load(session.accountId);
    if (!account) throw StoreError("account vanished");

    if (id == kSelectRole) {
        // The test for 0 is needed because a request for role 0 would otherwise match an account
        // that has no role.
        if (account->roleId == 0 || requested != account->roleId) {
            return refused(failureFrame(id), "select of a role that is not the account's");
        }
    } else if (account->roleId == 0) {
        // One role per account; asking again hands back the one it has.
        std::int64_t roleId = store_.createRole(account->id, clock_());
        // Role ids travel in a 32-bit field of the login reply. The throw comes after the role is
        // made, and handle() undoes the step.
        if (roleId <= 0 || roleId > INT32_MAX) throw StoreError("role ids exhausted");
        account->roleId = roleId;
        account->version += 1;
        store_.save(*account);
    }
    // From here on the session passes the role checks of the account data, sign-in and coin change
    // handlers.
    session.roleId = account->roleId;

    bool event = eventRunning();
    std::string text = event ? config_.eventText : std::string();
    int scene = event ? config_.eventScene : 1;
    if (id == kSelectRole) {
        return replied(frameOf(kSelectRoleRet, roleReply<tutorial::GC_SELECTROLE_RET>(
                                                   0, account->roleId, text, scene)));
    }
    return replied(frameOf(
        kCreateRoleRet, roleReply<tutorial::GC_CREATEROLE_RET>(0, account->roleId, text, scene)));
}

Outcome AccountService::accountData(Session& session, std::string_view body) {
    tutorial::CG_GET_REGISTER req;
    if (!decode(req, body)) return undecodable();
    // A non-zero roleId implies a login, because role() sets it only after checking accountId; so
    // one test covers both.
    if (session.roleId == 0)
        return refused(failureFrame(kGetRegister), "account data before a role");
    auto account = store_.load(session.accountId);
    if (!account) throw StoreError("account vanished");
    return replied(frameOf(kRetRegister, dataReply(0, &*account, dayOf(clock_()))));
}

Outcome AccountService::signIn(Session& session, std::string_view body) {
    tutorial::CG_REGISTER req;
    if (!decode(req, body)) return undecodable();
    if (session.roleId == 0) return refused(failureFrame(kRegister), "sign-in before a role");
    auto account = store_.load(session.accountId);
    if (!account) throw StoreError("account vanished");

    std::int64_t today = dayOf(clock_());
    SignView v = signView(*account, today);
    if (v.signedToday) {
        return refused(frameOf(kRegisterRet, signReply(1, &*account, v.registernum)),
                       "second sign-in on one day");
    }
    // signView() gives 0 to 6 when today is unsigned, which keeps the index inside the seven
    // rewards. A streak of 6 signed yesterday pays entry 6, 100 coins, and becomes 7; the day
    // after, it starts again at entry 0 with 15.
    std::int64_t money = account->money + kSignRewards[v.registernum];
    // Tested before the account is altered, so a refusal neither saves nor reports a changed
    // total.
    if (!fitsTotal(money)) {
        return refused(frameOf(kRegisterRet, signReply(1, &*account, v.registernum)),
                       "coin total would overflow");
    }
    account->money = money;
    account->streak = v.registernum + 1;
    account->lastSignDay = today;
    account->hasSigned = true;
    account->version += 1;
    store_.save(*account);
    return replied(frameOf(kRegisterRet, signReply(0, &*account, v.registernum + 1)));
}

Outcome AccountService::changeAttr(Session& session, std::string_view body) {
    tutorial::CG_CHANGE_ATTR req;
    if (!decode(req, body)) return undecodable();
    if (session.roleId == 0) return refused(failureFrame(kChangeAttr), "coin change before a role");
    const bool inRange = req.level() >= 0 && req.level() <= 2;
    // A request with three zeros skips the write and ends in a success reply with the current
    // totals, so it serves as a plain query.
    if (inRange && (req.money() != 0 || req.score() != 0 || req.level() != 0)) {
        // The usual case: the new totals are written only when they are all in range, else
        // nothing, and the refusal below finds out why.
        if (auto changed =
                store_.addTotals(session.accountId, req.money(), req.score(), req.level())) {
            return replied(frameOf(kChangeRet, changeReply(0, &*changed)));
        }
    }
    auto account = store_.load(session.accountId);
    if (!account) throw StoreError("account vanished");

    auto refuse = [&](const char* why) {
        return refused(frameOf(kChangeRet, changeReply(1, &*account)), why);
    };
    if (!inRange) return refuse("level step out of range");
    std::int64_t money = account->money + req.money();
    std::int64_t score = account->score + req.score();
    std::int64_t level = account->level + req.level();
    // The first failing test names the reason: 30 coins with a change of -50 give -20, and the
    // refusal reports the unchanged 30.
    if (money < 0) return refuse("coins would go negative");
    if (score < 0) return refuse("score would go negative");
    if (!fitsTotal(money) || !fitsTotal(score) || !fitsTotal(level)) {
        return refuse("total would overflow");
    }
    // All totals are in range here, so a non-zero change means addTotals() wrote nothing without a
    // visible cause; the throw makes handle() answer with the failure reply instead of claiming
    // success.
    if (req.money() != 0 || req.score() != 0 || req.level() != 0) {
        throw StoreError("coin change not written");  // in range, yet the update refused it
    }
    return replied(frameOf(kChangeRet, changeReply(0, &*account)));
}

// A missing account or a StoreError gives version 0, so a store failure does not stop the kick.
std::string AccountService::kickFrame(std::int64_t accountId) {
    tutorial::GC_PLAYER_KICKOFF k;
    std::int64_t version = 0;
    try {
        if (auto a = store_.load(accountId)) version = a->version;
    } catch (const StoreError&) {
        version = 0;
    }
    k.set_serverversion(clamp32(version));
    return frameOf(kPlayerKickoff, k);
}

}  // namespace lwsrv
