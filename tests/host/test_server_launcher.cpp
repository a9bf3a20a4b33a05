/*
 * Starts throwaway shell scripts in place of a real server and checks what BundledServer makes of
 * them: one that announces its address, one that exits early and one that stays silent. Each
 * launcher test writes its script into a TempDir, passes it to start() with a database path, a
 * port and a wait, then reads the running state, the address or the error text. The line parser
 * and the port probe are tested directly, without a child process.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "host/ServerLauncher.h"
#include "tests/support/TempDir.h"

using lwhost::BundledServer;
using lwhost::ServerAddress;

namespace {

// The stream is a temporary, so the script is flushed and closed by the end of that statement.
// Running a file that is still open for writing can be refused.
std::string writeScript(const lwtest::TempDir& dir, const std::string& name,
                        const std::string& body) {
    auto p = dir.path() / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
    return p.string();
}

}  // namespace

TEST(ServerLauncher, ParsesTheListeningLine) {
    ServerAddress a;
    // The trailing carriage return must be dropped, or the port would be read as text with junk
    // after it.
    EXPECT_TRUE(lwhost::parseListeningLine("listening on 127.0.0.1:47230\r", a));
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 47230);
    // In order: no port, empty host, no prefix at all, a port above 65535, and digits followed by
    // a letter.
    for (const char* bad : {"listening on 127.0.0.1", "listening on :80", "hello",
                            "listening on 1.2.3.4:99999", "listening on 1.2.3.4:12x"})
        EXPECT_FALSE(lwhost::parseListeningLine(bad, a)) << bad;
}

TEST(ServerLauncher, WaitsForTheLineAndStopsTheChild) {
    lwtest::TempDir dir;
    // The fake server checks its arguments, says where it listens and waits to be stopped.
    std::string exe = writeScript(dir, "fake-server",
                                  "[ \"$1\" = --db ] && [ \"$3\" = --port ] || exit 9\n"
                                  "echo \"starting with $2\"\n"
                                  "echo \"listening on 127.0.0.1:$4\"\n"
                                  "exec sleep 60\n");
    BundledServer server;
    std::string error;
    // The script prints another line first, so start() has to read past it. It then echoes the
    // port it was given, which is how 47999 comes back through address().
    ASSERT_TRUE(server.start(exe, (dir.path() / "server.db").string(), 47999, 10, error)) << error;
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.address().port, 47999);
    // Taken before stop(), because the id is needed afterwards to look for the process.
    pid_t pid = server.pid();
    // Signal 0 delivers nothing and only tests that the process exists.
    ASSERT_EQ(kill(pid, 0), 0);
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_EQ(errno, ESRCH);
}

TEST(ServerLauncher, AChildThatExitsEarlyIsReported) {
    lwtest::TempDir dir;
    std::string exe = writeScript(dir, "failing-server", "echo 'port in use' ; exit 3\n");
    BundledServer server;
    std::string error;
    EXPECT_FALSE(server.start(exe, "db", 1, 10, error));
    EXPECT_NE(error.find("stopped before it listened"), std::string::npos) << error;
    EXPECT_FALSE(server.running());
}

TEST(ServerLauncher, ASilentChildIsStoppedAfterTheWait) {
    lwtest::TempDir dir;
    std::string exe = writeScript(dir, "silent-server", "exec sleep 60\n");
    BundledServer server;
    std::string error;
    // The script sleeps for 60, far beyond the 0.2 wait, so only the timeout can end this call.
    EXPECT_FALSE(server.start(exe, "db", 1, 0.2, error));
    EXPECT_NE(error.find("did not say"), std::string::npos) << error;
    EXPECT_FALSE(server.running());
}

TEST(ServerLauncher, SeesWhetherAPortAcceptsConnections) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname() then tells which.
    sa.sin_port = 0;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    int port = ntohs(sa.sin_port);
    // Bound but not listening: refused.
    EXPECT_FALSE(lwhost::acceptsConnections("127.0.0.1", port));
    ASSERT_EQ(listen(fd, 4), 0);
    EXPECT_TRUE(lwhost::acceptsConnections("127.0.0.1", port));
    close(fd);
    EXPECT_FALSE(lwhost::acceptsConnections("not an address", port));
}
