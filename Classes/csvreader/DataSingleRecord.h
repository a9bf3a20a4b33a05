#pragma once

#include <string>
#include <vector>

// One row of a CSV table: its fields as texts, in file order, the id field included.
class DataSingleRecord {
public:
    // The field at colomIndex. An index outside the row reads as an empty text rather than
    // reaching past the row's fields.
    const std::string& getData(int colomIndex) const;

    std::vector<std::string> m_vecData;
};
