/*
 * Checks that the server address comes from the row with id 0 of a CSV table, and that unusable
 * input gives the defaults.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/NetConfig.h"
#include "tests/support/TempDir.h"

using lwhost::ServerAddress;

TEST(NetConfig, ReadsRowZero) {
    lwtest::TempDir dir;
    auto p = dir.path() / "NetConfig.csv";
    // The byte-order mark and CRLF endings must not disturb the fields. Three heading rows precede
    // the data, and ipPhone supplies the host, not ipPc.
    std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBFid,ipPhone,ipPc,port\r\n"
                                          "int,string,string,int\r\n"
                                          "id,address,unused,port\r\n"
                                          "0,127.0.0.2,127.0.0.1,51000\r\n"
                                          "1,10.0.0.1,10.0.0.1,1\r\n";
    ServerAddress a = lwhost::readNetConfig(p.string());
    EXPECT_EQ(a.host, "127.0.0.2");
    EXPECT_EQ(a.port, 51000);
}

TEST(NetConfig, MissingOrBadValuesKeepTheDefaults) {
    lwtest::TempDir dir;
    ServerAddress none = lwhost::readNetConfig((dir.path() / "absent.csv").string());
    EXPECT_EQ(none.host, "127.0.0.1");
    EXPECT_EQ(none.port, 47230);

    auto p = dir.path() / "NetConfig.csv";
    // Neither a host name nor port 0 is accepted here.
    std::ofstream(p) << "id,ipPhone,ipPc,port\nint,string,string,int\nx,x,x,x\n0,server.name,,0\n";
    ServerAddress bad = lwhost::readNetConfig(p.string());
    EXPECT_EQ(bad.host, "127.0.0.1");
    EXPECT_EQ(bad.port, 47230);
}
