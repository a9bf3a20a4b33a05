// Every table the app ships loads whole through the reader: no row is cut off by a wrong field
// count or lost to a repeated id, and the ids run 0, 1, 2, ... as the readers walk them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "csvreader/HCSVFile.h"
#include "engine/services/FileUtils.h"

namespace {

const char* const kTables[] = {"Audio/AudioConfig",
                               "Loading/LoadingImage",
                               "Loading/LoadingListImage",
                               "Loading/LoadingEffect",
                               "Stage/StageLevel",
                               "Stage/ActiveMap",
                               "box/PicMap",
                               "box/HiddenWord",
                               "tip/tipConfig",
                               "Stage/NetConfig"};

// Lines of the file that hold text, counted without the reader.
int textLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    int lines = 0;
    bool inLine = false;
    for (char c : all.str()) {
        if (c == '\r' || c == '\n') {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++lines;
        }
    }
    return lines;
}

TEST(ShippedTables, EveryTableLoadsWhole) {
    lw::FileUtils::getInstance()->setSearchPaths({std::string(LW_RES_DIR) + "/"});
    for (const char* name : kTables) {
        SCOPED_TRACE(name);
        const std::string relative = std::string("config/csv/") + name + ".csv";
        const std::string full = lw::FileUtils::getInstance()->fullPathForFilename(relative);
        ASSERT_FALSE(full.empty()) << "missing";
        HCSVFile table;
        ASSERT_EQ(table.openFile(relative.c_str()), 1);
        EXPECT_EQ(table.getDataSize(), textLines(full) - 3);
        for (int id = 0; id < table.getDataSize(); ++id) {
            EXPECT_NE(table.getRecord(id), nullptr) << "no row " << id;
        }
        EXPECT_EQ(table.getColumnNames().size(), table.getColumnTypes().size());
    }
    lw::FileUtils::getInstance()->setSearchPaths({});
}

}  // namespace
