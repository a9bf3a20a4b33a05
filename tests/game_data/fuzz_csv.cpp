// libFuzzer target for the CSV reader: the encoding steps, the line and field rules and the row
// lookup on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "csvreader/HCSVFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the input shows.
    std::vector<char> bytes(data, data + size);
    const char* input = bytes.empty() ? nullptr : bytes.data();

    // As a file's bytes: pick the encoding, drop the mark, parse.
    HCSVFile table;
    unsigned long length = size;
    if (std::unique_ptr<char[]> utf8 = table.ConvertToUtf8(input, length)) {
        if (std::unique_ptr<char[]> text = table.deleteUtf8Bom(utf8.get(), length)) {
            table.createDBFromMemery(text.get(), length);
        }
    }

    // As text straight to the parser.
    HCSVFile raw;
    raw.createDBFromMemery(input, size);

    for (const HCSVFile* t : {&table, &raw}) {
        for (int id = -1; id <= t->getDataSize(); ++id) {
            CsvRow row = t->getRowData(id);
            for (const std::string& name : t->getColumnNames()) {
                (void)row[name].asInt();
                (void)row[name].asFloat();
            }
            if (const DataSingleRecord* record = t->getRecord(id)) {
                for (int i = -1; i <= static_cast<int>(record->m_vecData.size()); ++i) {
                    (void)record->getData(i).size();
                }
            }
        }
    }
    return 0;
}
