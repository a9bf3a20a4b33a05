/*
 * Builds a table's path from its name, loads it on the first request and answers later requests
 * from the map.
 */
#include "csvreader/CsvReader.h"

CsvReader* CsvReader::getInstance() {
    static CsvReader* instance = new CsvReader();
    return instance;
}

HCSVFile* CsvReader::getCSVFileByName(const char* name) {
    const std::string key = name ? name : "";
    auto it = m_mapFiles.find(key);
    if (it != m_mapFiles.end()) return it->second.get();
    auto file = std::make_unique<HCSVFile>();
    const std::string path = "config/csv/" + key + ".csv";
    file->openFile(path.c_str());
    // Taken before the move leaves file empty; the map owns the table from then on.
    HCSVFile* table = file.get();
    m_mapFiles.emplace(key, std::move(file));
    return table;
}
