#pragma once

#include <map>
#include <memory>
#include <string>

#include "csvreader/HCSVFile.h"
#include "engine/core/Ref.h"

// The process-wide cache of loaded CSV tables, keyed by the name they were asked for. A table
// is read from storage once: one that failed to load stays cached as an empty table.
class CsvReader : public lw::Ref {
public:
    // The cache, created on the first call and kept for the life of the process.
    static CsvReader* getInstance();

    // The table named name ("Stage/StageLevel" reads "config/csv/Stage/StageLevel.csv"),
    // loading it on first use. Never null.
    HCSVFile* getCSVFileByName(const char* name);

private:
    CsvReader() = default;

    std::map<std::string, std::unique_ptr<HCSVFile>> m_mapFiles;
};
