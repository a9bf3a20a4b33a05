/*
 * Looks up one field of a record by its index, after a bounds check.
 */
#include "csvreader/DataSingleRecord.h"

const std::string& DataSingleRecord::getData(int colomIndex) const {
    // Static because the caller receives a reference that must outlive this call.
    static const std::string kEmpty;
    if (colomIndex < 0 || static_cast<std::size_t>(colomIndex) >= m_vecData.size()) {
        return kEmpty;
    }
    return m_vecData[static_cast<std::size_t>(colomIndex)];
}
