/*
 * Fills a ServerAddress from one table row, replacing a default where the cell passes its check.
 */
#include "host/NetConfig.h"

#include <arpa/inet.h>

#include "csvreader/HCSVFile.h"

namespace lwhost {

ServerAddress readNetConfig(const std::string& csvPath) {
    ServerAddress addr;
    HCSVFile table;
    if (!table.openFile(csvPath.c_str())) return addr;
    CsvRow row = table.getRowData(0);
    const std::string host = row["ipPhone"].asString();
    in_addr a{};
    // Needs a dotted IPv4 address: a name such as localhost keeps the default.
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &a) == 1) addr.host = host;
    const int port = row["port"].asInt();
    if (port > 0 && port < 65536) addr.port = port;
    return addr;
}

}  // namespace lwhost
